#pragma once
// The editors of a rule grid, chosen by the column kind: a line edit for free
// text, a non-editable combo box over the column's shared list, and a centred
// check box toggled by click or space without any editor widget. Editors exist
// only while a cell is being edited.
//
// A list of byte positions ("None", "0" to "1999") is long, and picking by
// typing would land on "250" for "2500"; its combo box takes typing too: the
// cell gets exactly the position typed, or "None", and a text the list does
// not offer is refused with a message while the editor stays open.

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class EntryIndex;
class RuleGridModel;
class QComboBox;
class QStringListModel;
class QTextLayout;

class RuleGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RuleGridDelegate(const RuleGridModel *model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the check box of a checkbox cell is drawn.
    static QRect checkRect(const QStyleOptionViewItem &option);

    // The message shown when a typed position is refused in cell (row, column).
    using Refusal = std::function<QString(int row, int column)>;
    void setRefusal(Refusal refusal) { m_refusal = std::move(refusal); }

signals:
    // The user picked an entry in the list of `index`, and it is in the model.
    void entryChosen(const QModelIndex &index);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool isCheckbox(const QModelIndex &index) const;
    // Draws a plain cell's tint and text without the style's item layout;
    // false when the cell needs the style (selected, focused, text not on one
    // line that fits).
    bool paintPlainCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    const EntryIndex *typedEntries(int tableColumn) const;
    // The typed text of a combo editor, when the list does not offer it.
    bool refusesTyping(QComboBox *combo) const;
    void refuse(QComboBox *combo) const;

    const RuleGridModel *m_model;
    Refusal m_refusal;
    mutable QHash<const QStringListModel *, std::shared_ptr<EntryIndex>> m_typed; // per shared list; null: no typing
    mutable bool m_refusing = false;
    // Cell texts laid out once: the same few texts fill most of a table.
    mutable QHash<QString, std::shared_ptr<QTextLayout>> m_laidOut;
    mutable QFont m_laidOutFont;
};
