#include "ui/RuleGridDelegate.h"

#include "ui/RuleGridModel.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>

RuleGridDelegate::RuleGridDelegate(const RuleGridModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

bool RuleGridDelegate::isCheckbox(const QModelIndex &index) const
{
    return m_model->table().kind(RuleGridModel::tableColumn(index)) == ColumnKind::Checkbox;
}

QWidget *RuleGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const int column = RuleGridModel::tableColumn(index);
    switch (m_model->table().kind(column)) {
    case ColumnKind::Checkbox:
        return nullptr;
    case ColumnKind::List: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->setFrame(false);
        // The shared list: no copy of its entries per editor.
        combo->setModel(m_model->listModel(column));
        connect(combo, &QComboBox::activated, this, [this, combo, index = QPersistentModelIndex(index)] {
            auto *self = const_cast<RuleGridDelegate *>(this);
            emit self->commitData(combo);
            if (index.isValid())
                emit self->entryChosen(index);
        });
        return combo;
    }
    case ColumnKind::Text:
        break;
    }
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor)
        Widgets::keepTextsWhole(editor);
    return editor;
}

void RuleGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // A text not in the list (loaded from a file) shows no entry and stays
        // as it is unless the user picks one.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void RuleGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->currentIndex() >= 0 && combo->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

QRect RuleGridDelegate::checkRect(const QStyleOptionViewItem &option)
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionButton button;
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &button, option.widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &button, option.widget));
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void RuleGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isCheckbox(index))
        return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // Background, selection and focus as any cell, then the box alone, centred.
    const Qt::CheckState state = opt.checkState;
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QStyleOptionViewItem box = option;
    box.rect = checkRect(option);
    box.state = box.state & ~QStyle::State_HasFocus;
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

QSize RuleGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isCheckbox(index))
        return QStyledItemDelegate::sizeHint(option, index);
    return checkRect(option).size();
}

bool RuleGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (!isCheckbox(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        // The second click of a double click toggles on its release alone.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        return mouse->button() == Qt::LeftButton && checkRect(option).contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !checkRect(option).contains(mouse->position().toPoint()))
            return false;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }

    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
