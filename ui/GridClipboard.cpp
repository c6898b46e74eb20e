/*
 * Finds the bounding block of the grid's selection, copies that block to the system clipboard as
 * text, and pastes clipboard text at the current cell. A paste first builds an entry index for
 * each list column, with columns that share a list model sharing one index. It then lets planPaste
 * choose the target range or report a problem. Only a plan without a problem is written, in a
 * single editRows call, and the written block becomes the selection.
 */
#include "ui/GridClipboard.h"

#include "language/LanguageTable.h"
#include "ui/Modal.h"
#include "ui/RuleGridWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStringListModel>

CellRange selectedRange(const RuleGridWidget &grid)
{
    const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {grid.currentRow(), grid.currentColumn(), grid.currentRow(), grid.currentColumn()};
    // Starts inverted so the first index sets every bound; cells (2,3) and (4,1) give top 2, left
    // 1, bottom 4, right 3.
    CellRange range{INT_MAX, INT_MAX, 0, 0};
    for (const QModelIndex &index : selected) {
        const int row = RuleGridModel::tableRow(index);
        const int column = RuleGridModel::tableColumn(index);
        range.top = qMin(range.top, row);
        range.left = qMin(range.left, column);
        range.bottom = qMax(range.bottom, row);
        range.right = qMax(range.right, column);
    }
    return range;
}

void copyCells(const RuleGridWidget &grid)
{
    const CellRange range = selectedRange(grid);
    // A block that reaches above row 1 or left of column 1 is not copied at all.
    if (range.isEmpty() || range.top < 1 || range.left < 1)
        return;
    QGuiApplication::clipboard()->setText(copyBlock(grid.table(), range));
}

CellRange pasteCells(RuleGridWidget &grid, const LanguageTable &texts)
{
    RuleGridModel &model = *grid.ruleModel();
    const RuleTable &table = model.table();
    // The lists' entries, one index per shared list.
    QList<EntryIndex> lists(table.columnCount());
    // Maps each list model to the first column that built its index, so later columns on the same
    // model copy that index instead of building another.
    QHash<const QStringListModel *, int> built;
    for (int column = 1; column < table.columnCount(); ++column) {
        if (table.kind(column) != ColumnKind::List)
            continue;
        const QStringListModel *list = model.listModel(column);
        if (const auto found = built.constFind(list); found != built.cend()) {
            lists[column] = lists[*found];
        } else {
            lists[column] = EntryIndex(model.column(column).entries);
            built.insert(list, column);
        }
    }
    const PastePlan plan = planPaste(table, grid.currentRow(), grid.currentColumn(),
                                     QGuiApplication::clipboard()->text(), lists);
    // On a problem the user sees the message, the table is untouched and the empty range tells the
    // caller nothing was written.
    if (plan.problem) {
        Modal::showError(&grid, pasteProblemMessage(*plan.problem, table, texts));
        return {};
    }
    // All pasted rows change in one editRows call over the planned rows.
    model.editRows(plan.range.top, plan.range.bottom, [&](RuleTable &t) { applyPaste(t, plan); });
    const QItemSelection written(model.cellIndex(plan.range.top, plan.range.left),
                                 model.cellIndex(plan.range.bottom, plan.range.right));
    grid.selectionModel()->select(written, QItemSelectionModel::ClearAndSelect);
    return plan.range;
}
