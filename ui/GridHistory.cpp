/*
 * Turns every change of the grid's table into an undo step by comparing the live table with a copy
 * kept as of the last record. dataChanged widens a dirty row span and notifies UndoHistory. record
 * trims that span to the rows that really differ, takes those rows from the copy and from the
 * table, updates the copy and pushes a RowsStep. Undo and redo call apply, which writes the rows
 * through editRows with m_applying set, so the writes are not recorded again, and then brings the
 * copy in line.
 */
#include "ui/GridHistory.h"

#include "ui/RuleGridModel.h"

#include <QUndoStack>

namespace {

class RowsStep : public QUndoCommand
{
public:
    RowsStep(GridHistory::Rows before, GridHistory::Rows after, std::function<void(const GridHistory::Rows &)> apply)
        : m_before(std::move(before))
        , m_after(std::move(after))
        , m_apply(std::move(apply))
    {
    }

    void undo() override { m_apply(m_before); }
    void redo() override
    {
        // Pushed after the change was made: the first redo has nothing to do.
        if (m_done)
            m_apply(m_after);
        m_done = true;
    }

private:
    GridHistory::Rows m_before;
    GridHistory::Rows m_after;
    std::function<void(const GridHistory::Rows &)> m_apply;
    bool m_done = false;
};

// Column 0 is skipped; a difference in text, checked state or read-only flag makes the rows
// differ.
bool sameRow(const RuleTable &a, const RuleTable &b, int row)
{
    for (int column = 1; column < a.columnCount(); ++column) {
        if (a.text(row, column) != b.text(row, column) || a.isChecked(row, column) != b.isChecked(row, column)
            || a.isReadOnly(row, column) != b.isReadOnly(row, column))
            return false;
    }
    return true;
}

} // namespace

GridHistory::GridHistory(RuleGridModel &model, QObject *parent)
    : UndoHistory(parent)
    , m_model(model)
    , m_recorded(model.table())
{
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        rowsChanged(RuleGridModel::tableRow(topLeft), RuleGridModel::tableRow(bottomRight));
    });
}

GridHistory::Rows GridHistory::rowsOf(const RuleTable &table, int first, int last)
{
    Rows rows;
    rows.first = first;
    const int columns = table.dataColumnCount();
    // One entry per data cell; rows 3 to 5 with 4 data columns reserve 12.
    rows.texts.reserve((last - first + 1) * columns);
    rows.flags.reserve((last - first + 1) * columns);
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= columns; ++column) {
            rows.texts.append(table.text(row, column));
            // Bit 0 is set only for a checkbox cell that is checked, so a checked flag on any
            // other cell is not kept.
            rows.flags.append(quint8((table.isCheckboxCell(row, column) && table.isChecked(row, column) ? 1 : 0)
                                     | (table.isReadOnly(row, column) ? 2 : 0)));
        }
    }
    return rows;
}

void GridHistory::setRows(RuleTable &table, const Rows &rows)
{
    const int columns = table.dataColumnCount();
    for (qsizetype i = 0; i < rows.texts.size(); ++i) {
        // Recovers the cell from the row-major index; with 4 data columns, i = 6 is row first + 1,
        // column 3.
        const int row = rows.first + int(i / columns);
        const int column = int(i % columns) + 1;
        // A checkbox cell takes only its checked bit and other cells only their text; every cell
        // gets its read-only bit.
        if (table.isCheckboxCell(row, column))
            table.setChecked(row, column, rows.flags[i] & 1);
        else
            table.setText(row, column, rows.texts[i]);
        table.setReadOnly(row, column, rows.flags[i] & 2);
    }
}

void GridHistory::rowsChanged(int first, int last)
{
    // Changes made by apply are not recorded, and neither is any change whose first row is 0.
    if (m_applying || first < 1)
        return;
    // 0 means no span yet, so the first change sets the start directly rather than taking a
    // minimum with 0.
    m_dirtyFirst = m_dirtyFirst ? qMin(m_dirtyFirst, first) : first;
    m_dirtyLast = qMax(m_dirtyLast, last);
    UndoHistory::changed();
}

void GridHistory::record()
{
    if (!m_dirtyFirst)
        return;
    const RuleTable &table = m_model.table();
    int first = m_dirtyFirst;
    // Rows may have been removed since the change, so the span is cut to the table's last row.
    int last = qMin(m_dirtyLast, table.rowCount() - 1);
    // Cleared before the trimming, so every return below leaves no stale span behind.
    m_dirtyFirst = m_dirtyLast = 0;
    // Only the rows that differ: a whole-table repaint may change one row.
    while (first <= last && sameRow(table, m_recorded, first))
        ++first;
    while (last >= first && sameRow(table, m_recorded, last))
        --last;
    if (first > last)
        return;
    Rows before = rowsOf(m_recorded, first, last);
    Rows after = rowsOf(table, first, last);
    // The copy takes the new rows before the push; the push runs the step's first redo, which does
    // nothing.
    setRows(m_recorded, after);
    stack()->push(new RowsStep(std::move(before), std::move(after), [this](const Rows &rows) { apply(rows); }));
}

void GridHistory::apply(const Rows &rows)
{
    const int columns = m_model.table().dataColumnCount();
    // The row count comes from the number of texts; qMax keeps a table with no data columns from
    // dividing by zero.
    const int last = rows.first + int(rows.texts.size() / qMax(columns, 1)) - 1;
    m_applying = true;
    m_model.editRows(rows.first, last, [&](RuleTable &table) { setRows(table, rows); });
    m_applying = false;
    // The copy follows the restored rows so the next record compares against them.
    setRows(m_recorded, rows);
}

// Drops any pending span and every step, and makes the current table the new baseline.
void GridHistory::restart()
{
    m_dirtyFirst = m_dirtyLast = 0;
    m_recorded = m_model.table();
    stack()->clear();
}
