/*
 * Item delegate of the rule grid, working on the model's table by column kind. Checkbox cells get
 * no editor: the delegate paints the box and toggles it itself. List cells edit in a combo over
 * the model's shared list model; when the entries form a position list the combo is editable and
 * typed text is resolved through a cached EntryIndex, with unmatched text refused with a message
 * from m_refusal. Text cells use the default line edit. Painting takes a fast path for plain,
 * left-aligned cells, reusing cached QTextLayouts per text, and hands every other case to the
 * style.
 */
#include "ui/RuleGridDelegate.h"

#include "exchange/CellBlock.h"
#include "ui/Modal.h"
#include "ui/RuleGridModel.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>
#include <QTextLayout>

#include <limits>

RuleGridDelegate::RuleGridDelegate(const RuleGridModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

bool RuleGridDelegate::isCheckbox(const QModelIndex &index) const
{
    return m_model->table().kind(RuleGridModel::tableColumn(index)) == ColumnKind::Checkbox;
}

namespace {

// The combo box editing a cell that takes typing knows its cell.
constexpr char CellRow[] = "cfxRow";
constexpr char CellColumn[] = "cfxColumn";
constexpr char Fresh[] = "cfxFresh"; // nothing typed yet

// Returns the combo only when it is editable and carries the row property, i.e. a combo set up for
// typing by createEditor.
QComboBox *typingCombo(QObject *object)
{
    // Keys reach the combo's line edit first.
    if (auto *edit = qobject_cast<QLineEdit *>(object))
        object = edit->parent();
    auto *combo = qobject_cast<QComboBox *>(object);
    return combo && combo->isEditable() && combo->property(CellRow).isValid() ? combo : nullptr;
}

} // namespace

const EntryIndex *RuleGridDelegate::typedEntries(int tableColumn) const
{
    const QStringListModel *list = m_model->listModel(tableColumn);
    if (!list)
        return nullptr;
    // Cached per list model, a null entry included, so the position-list test runs once per shared
    // list.
    auto found = m_typed.find(list);
    if (found == m_typed.end()) {
        // Built at the first edit, once per shared list.
        const QStringList &entries = m_model->column(tableColumn).entries;
        found = m_typed.insert(list, isPositionList(entries) ? std::make_shared<EntryIndex>(entries) : nullptr);
    }
    // nullptr means the column takes no typing: no list model, or entries that are not a position
    // list.
    return found->get();
}

bool RuleGridDelegate::refusesTyping(QComboBox *combo) const
{
    const EntryIndex *entries = typedEntries(combo->property(CellColumn).toInt());
    // Refused only when the column resolves typing and no entry matches the current text.
    return entries && !entries->entryFor(combo->currentText());
}

void RuleGridDelegate::refuse(QComboBox *combo) const
{
    // Without a refusal callback no message is shown, but the caller still consumes the commit
    // key, so the editor stays open.
    if (!m_refusal)
        return;
    m_refusing = true; // the message box takes the focus: the editor must not close
    Modal::showError(combo, m_refusal(combo->property(CellRow).toInt(), combo->property(CellColumn).toInt()));
    m_refusing = false;
    // Gives the combo back the focus the message box took and selects the text so the next key
    // replaces it.
    combo->setFocus();
    if (combo->lineEdit())
        combo->lineEdit()->selectAll();
}

bool RuleGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (QComboBox *combo = typingCombo(object)) {
        // While the refusal message is up, the combo's focus loss is swallowed so the view does
        // not commit and close the editor.
        if (event->type() == QEvent::FocusOut && m_refusing)
            return true;
        if (event->type() == QEvent::KeyPress) {
            const auto *keyEvent = static_cast<QKeyEvent *>(event);
            const int key = keyEvent->key();
            // The first character typed replaces the position, whatever the line edit selected.
            if (combo->property(Fresh).toBool() && !keyEvent->text().isEmpty() && keyEvent->text()[0].isPrint()) {
                combo->setProperty(Fresh, false);
                if (combo->lineEdit())
                    combo->lineEdit()->selectAll();
            }
            // The keys that would commit the cell and move on.
            const bool commits = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
                                 || key == Qt::Key_Backtab;
            // A refused commit key is consumed, so the editor neither commits nor closes.
            if (commits && refusesTyping(combo)) {
                refuse(combo);
                return true;
            }
        }
        if (object != combo)
            return false; // the line edit: the combo is the editor the view knows
    }
    // The base filter keeps the view's usual handling of Escape, Tab and focus loss for every
    // editor.
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget *RuleGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const int column = RuleGridModel::tableColumn(index);
    switch (m_model->table().kind(column)) {
    case ColumnKind::Checkbox:
        // No editor: editorEvent toggles the box directly.
        return nullptr;
    case ColumnKind::List: {
        auto *combo = new QComboBox(parent);
        combo->setFrame(false);
        // The shared list: no copy of its entries per editor.
        combo->setModel(m_model->listModel(column));
        if (typedEntries(column)) {
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert); // typing never adds to the shared list
            combo->setCompleter(nullptr);                // the cell gets what was typed, not a completion
            combo->setProperty(CellRow, RuleGridModel::tableRow(index));
            combo->setProperty(CellColumn, column);
            // The view filters the combo itself; keys typed go to its line edit, which needs the
            // filter as well.
            combo->lineEdit()->installEventFilter(const_cast<RuleGridDelegate *>(this));
        }
        // A choice from the list is committed at once; the persistent index lets entryChosen be
        // skipped if the cell's row went away meanwhile.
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
        const QString text = index.data(Qt::EditRole).toString();
        // findText gives -1 for a text not in the list, which selects no entry.
        combo->setCurrentIndex(combo->findText(text));
        if (combo->isEditable()) {
            // Set after the index, since changing the index replaces the edit text; Fresh then
            // makes the first typed character replace it.
            combo->setEditText(text);
            combo->setProperty(Fresh, true);
        }
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void RuleGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QString old = index.data(Qt::EditRole).toString();
        // For an editable typing combo the typed text is resolved to an entry, and only an entry
        // different from the old text is written.
        if (const EntryIndex *entries = combo->isEditable() ? typedEntries(RuleGridModel::tableColumn(index)) : nullptr) {
            if (const auto entry = entries->entryFor(combo->currentText())) {
                if (*entry != old)
                    model->setData(index, *entry, Qt::EditRole);
            } else if (!m_refusing && combo->currentText() != old) {
                // Left by a click elsewhere: the cell keeps its text, and says why.
                QPointer<QWidget> view(combo->parentWidget());
                const QString message = m_refusal ? m_refusal(RuleGridModel::tableRow(index), RuleGridModel::tableColumn(index)) : QString();
                if (!message.isEmpty())
                    QTimer::singleShot(0, view, [view, message] { Modal::showError(view, message); });
            }
            return;
        }
        // A non-editable combo writes only a chosen entry that differs, so a loaded text outside
        // the list survives opening the editor.
        if (combo->currentIndex() >= 0 && combo->currentText() != old)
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
    // The style's indicator size, centred in the cell rect with the option's layout direction.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

namespace {

// A cell drawn as nothing but its tint and content: no selection, focus,
// edit or hover for the style to show.
bool isPlain(const QStyleOptionViewItem &option)
{
    constexpr QStyle::State styled = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing
                                     | QStyle::State_MouseOver;
    // Right-to-left cells also go to the style.
    return !(option.state & styled) && option.direction == Qt::LeftToRight;
}

} // namespace

bool RuleGridDelegate::paintPlainCell(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // Only plain cells with the default left, vertically centred alignment take the fast path.
    if (!isPlain(option) || option.displayAlignment != (Qt::AlignLeft | Qt::AlignVCenter))
        return false;
    // The tint is the model's BackgroundRole, the text its DisplayRole.
    const int column = RuleGridModel::tableColumn(index);
    const QString &text = m_model->table().text(RuleGridModel::tableRow(index), column);

    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);

    const QTextLayout *laidOut = nullptr;
    if (!text.isEmpty()) {
        // The cache restarts when the font changes or it grows past 4096 texts, so it stays
        // bounded and matches the font drawn.
        if (m_laidOutFont != option.font || m_laidOut.size() > 4096) {
            m_laidOut.clear();
            m_laidOutFont = option.font;
        }
        auto found = m_laidOut.find(text);
        if (found == m_laidOut.end()) {
            auto layout = std::make_shared<QTextLayout>(text, option.font);
            QTextOption textOption;
            textOption.setWrapMode(QTextOption::ManualWrap);
            layout->setTextOption(textOption);
            layout->setCacheEnabled(true); // shaped once, not at every draw
            layout->beginLayout();
            // One line, very wide, so the text lays out on a single line without breaking.
            layout->createLine().setLineWidth(std::numeric_limits<int>::max() / 256);
            layout->endLayout();
            found = m_laidOut.insert(text, layout);
        }
        laidOut = found->get();
        const QTextLine line = laidOut->lineAt(0);
        // Falls back to the style when the line does not hold the whole text or does not fit the
        // text rect.
        if (line.textLength() != text.size() || line.naturalTextWidth() > textRect.width()
            || line.height() > textRect.height())
            return false; // the style breaks, elides or clips it
    }

    // The column's tint stands in for the style's background.
    painter->fillRect(option.rect, m_model->column(column).tint);
    if (laidOut) {
        // Text colour group as the style picks it: disabled cells use Disabled, enabled cells in
        // an inactive window Inactive.
        QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QPen pen = painter->pen();
        painter->setPen(option.palette.color(group, QPalette::Text));
        // One line, centred as the style centres it.
        const int lineHeight = int(laidOut->lineAt(0).height());
        laidOut->draw(painter, QPointF(textRect.left(), textRect.top() + (textRect.height() - lineHeight) / 2));
        painter->setPen(pen);
    }
    return true;
}

void RuleGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isCheckbox(index)) {
        if (!paintPlainCell(painter, option, index))
            QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // Background, selection and focus as any cell, then the box alone, centred.
    Qt::CheckState state;
    // A plain cell gets just its tint and the checked state straight from the table; any other
    // goes through the style with its indicator and text removed, drawing only background,
    // selection and focus.
    if (isPlain(option)) {
        const int row = RuleGridModel::tableRow(index);
        const int column = RuleGridModel::tableColumn(index);
        painter->fillRect(option.rect, m_model->column(column).tint);
        state = m_model->table().isChecked(row, column) ? Qt::Checked : Qt::Unchecked;
    } else {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        state = opt.checkState;
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    QStyleOptionViewItem box = option;
    box.rect = checkRect(option);
    // The cell shows the focus; the box itself is drawn without it.
    box.state = box.state & ~QStyle::State_HasFocus;
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    // A cell that cannot be checked by the user shows a disabled box.
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

QSize RuleGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isCheckbox(index))
        return QStyledItemDelegate::sizeHint(option, index);
    // Checkbox cells ask only for the indicator's size.
    return checkRect(option).size();
}

bool RuleGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (!isCheckbox(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    const Qt::ItemFlags flags = model->flags(index);
    // Cells that are not user-checkable or not enabled let every event pass.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        // The second click of a double click toggles on its release alone.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Consumed without toggling when on the box, so a double click toggles once per release
        // rather than again for the double-click event.
        return mouse->button() == Qt::LeftButton && checkRect(option).contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A release by another button, or outside the box, does nothing.
        if (mouse->button() != Qt::LeftButton || !checkRect(option).contains(mouse->position().toPoint()))
            return false;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Space and Select toggle from the keyboard.
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }

    // Flips the state through CheckStateRole; the result is whatever the model's setData reports.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
