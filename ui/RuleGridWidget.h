#pragma once
// The grid of a table window: a table view over its own RuleGridModel with the
// rule editors, fixed row heights, the column widths and tints, header hints,
// and the hooks a window needs for its key-press and double-click handlers.
// Rows and columns in this interface count as the table does: row 0 is the
// header row, column 0 the numbering column.

#include "common/RowOperations.h"
#include "ui/RuleGridModel.h"

#include <QTableView>
#include <functional>

class QAbstractButton;
class QKeyEvent;
class RuleGridDelegate;

class RuleGridWidget : public QTableView
{
    Q_OBJECT
public:
    static constexpr int DefaultRowHeight = 22;

    // `numberWidth` is the width of column 0; columns[k] describes column k + 1.
    RuleGridWidget(RuleTable::Variant variant, int dataRows, int numberWidth, const QList<RuleColumn> &columns,
                   QWidget *parent = nullptr);

    RuleGridModel *ruleModel() const { return m_model; }
    const RuleTable &table() const { return m_model->table(); }
    RuleGridDelegate *ruleDelegate() const { return m_delegate; }

    // The selected cell; row 0 when there is none.
    int currentRow() const;
    int currentColumn() const;
    GridCell currentCell() const { return {currentRow(), currentColumn()}; }
    // Selects a data cell; anything else leaves the selection.
    void setCurrentCell(int row, int column);

    // Called with every key press on the grid, and with the Enter that ends a
    // cell edit, before the grid handles it; returning true consumes the key.
    using KeyPressHandler = std::function<bool(QKeyEvent *)>;
    void setKeyPressHandler(KeyPressHandler handler) { m_keyPress = std::move(handler); }

    // `hasCopiedRow`: a row was copied from this grid since its window was last
    // shown. Every showing starts without, so a row copied in another table
    // window cannot be pasted here before a copy in this one.
    bool hasCopiedRow() const { return m_doCopy; }
    void setDoCopy(bool copied) { m_doCopy = copied; }

    // The width of column `column` (0 for the numbering column).
    int gridColumnWidth(int column) const;
    void setGridColumnWidth(int column, int width);

signals:
    // A double click on any cell, header cells included.
    void cellDoubleClicked(int row, int column);
    // The user picked an entry in the list of a cell.
    void comboChanged(int row, int column);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void paintCorner();

    RuleGridModel *m_model;
    RuleGridDelegate *m_delegate;
    KeyPressHandler m_keyPress;
    bool m_doCopy = false;
    QAbstractButton *m_corner = nullptr; // the table view's own corner button
};
