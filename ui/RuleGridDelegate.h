#pragma once
// The editors of a rule grid, chosen by the column kind: a line edit for free
// text, a non-editable combo box over the column's shared list, and a centred
// check box toggled by click or space without any editor widget. Editors exist
// only while a cell is being edited.

#include <QStyledItemDelegate>

class RuleGridModel;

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

signals:
    // The user picked an entry in the list of `index`, and it is in the model.
    void entryChosen(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool isCheckbox(const QModelIndex &index) const;

    const RuleGridModel *m_model;
};
