/*
 * Runs the table-level row operations on a grid's model, each inside editRows, so every row change
 * passes through the model and its signals. Paste Row reports its outcome through Modal and, after
 * a Yes to the overwrite question, repeats the paste with overwriting allowed. The file also holds
 * the Enter-key handler and the column width fitting, which measures the header and every cell
 * text with the style's own metrics.
 */
#include "ui/RuleGridActions.h"

#include "ui/AppContext.h"
#include "ui/Modal.h"
#include "ui/RuleGridDelegate.h"
#include "ui/RuleGridWidget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyleOptionHeader>

#include <cmath>

void copyRuleRow(RuleGridWidget &grid, int row, AppContext &ctx)
{
    if (!grid.table().isDataRow(row))
        return;
    copyRuleRow(grid.table(), row, ctx.rowBuffer);
    // Marks the grid as holding a copied row; pasteRuleRow reads it back through hasCopiedRow.
    grid.setDoCopy(true);
}

PasteOutcome pasteRuleRow(RuleGridWidget &grid, int row, const AppContext &ctx)
{
    RuleGridModel &model = *grid.ruleModel();
    const bool hasCopiedRow = grid.hasCopiedRow();
    PasteOutcome outcome = PasteOutcome::NoRow;
    // The first attempt does not overwrite; a row in use comes back as AskOverwrite with the row
    // unchanged.
    model.editRows(row, row, [&](RuleTable &table) {
        outcome = pasteRuleRow(table, row, hasCopiedRow, ctx.rowBuffer);
    });
    switch (outcome) {
    case PasteOutcome::NotCopied:
    case PasteOutcome::SizeMismatch:
        Modal::showError(&grid, ctx.text(pasteText(outcome)));
        break;
    case PasteOutcome::AskOverwrite:
        // Only after Yes is the paste repeated with overwriting allowed; the returned outcome is
        // then the second attempt's.
        if (Modal::askYesNo(&grid, ctx.text(pasteText(outcome)))) {
            model.editRows(row, row, [&](RuleTable &table) {
                outcome = pasteRuleRow(table, row, hasCopiedRow, ctx.rowBuffer, true);
            });
        }
        break;
    case PasteOutcome::Pasted:
    case PasteOutcome::NoRow:
        break;
    }
    return outcome;
}

void deleteRuleRow(RuleGridWidget &grid, int row, bool checkFirst)
{
    // The edited span runs from `row` to the last row, since removing a row moves every row after
    // it.
    grid.ruleModel()->editRows(row, grid.table().rowCount() - 1,
                               [&](RuleTable &table) { deleteRuleRow(table, row, checkFirst); });
}

void insertRuleRow(RuleGridWidget &grid, int row, bool checkFirst)
{
    grid.ruleModel()->editRows(row, grid.table().rowCount() - 1,
                               [&](RuleTable &table) { insertRuleRow(table, row, checkFirst); });
}

bool nextCell(RuleGridWidget &grid, QKeyEvent *event, const ProgramState &state)
{
    // Keys held with Ctrl, Alt or Meta are left to the grid.
    if (event->type() != QEvent::KeyPress
        || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    char16_t key = enter ? EnterKey : 0;
    const GridCell next = nextCell(grid.table(), grid.currentCell(), key, state.jumpToNextField);
    // The key is consumed only when it is Enter and the call has cleared `key`; any other key, or
    // an Enter left set, goes on to the grid.
    if (key != 0 || !enter)
        return false;
    if (next != grid.currentCell())
        grid.setCurrentCell(next.row, next.column);
    return true;
}

namespace {

// The width of a header cell showing `text`, its style's margins included.
int headerCellWidth(const QHeaderView &header, const QString &text)
{
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = header.orientation();
    option.text = text;
    return header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
}

} // namespace

int fittingWidth(const RuleGridWidget &grid, int column)
{
    const RuleTable &table = grid.table();
    if (column < 0 || column >= table.columnCount())
        return 0;
    if (column == 0) {
        // The corner shows the header; the numbers are header cells too.
        const QHeaderView &numbers = *grid.verticalHeader();
        // Column 0 fits the widest of the corner header text and each row's number measured as a
        // vertical header cell.
        int widest = headerCellWidth(*grid.horizontalHeader(), table.header(0));
        for (int row = 1; row < table.rowCount(); ++row)
            widest = qMax(widest, headerCellWidth(numbers, table.text(row, 0)));
        return widest;
    }

    const int header = headerCellWidth(*grid.horizontalHeader(), table.header(column));
    // A cell draws inside the column less its grid line, text inset by the
    // style's margin on both sides.
    const QStyle *style = grid.style();
    const int gridLine = grid.showGrid() ? 1 : 0;
    if (table.kind(column) == ColumnKind::Checkbox) {
        // The cells show a box, not their text.
        QStyleOptionViewItem option;
        option.initFrom(&grid);
        // Any rect larger than the box will do: only the box's width is wanted.
        option.rect = QRect(0, 0, 100, 100);
        return qMax(header, RuleGridDelegate::checkRect(option).width() + gridLine);
    }
    // The same inset paintPlainCell uses on each side of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const QFontMetricsF cells(grid.font());
    qreal widest = 0;
    for (int row = 1; row < table.rowCount(); ++row)
        widest = qMax(widest, cells.horizontalAdvance(table.text(row, column)));
    // The text width is rounded up; widest 40.3 with margin 3 gives 41 + 6 + 1 = 48 unless the
    // header needs more.
    return qMax(header, int(std::ceil(widest)) + 2 * margin + gridLine);
}

void autoSizeColumn(RuleGridWidget &grid, int row, int column, const ProgramState &state)
{
    // Only a double click on a row 0 cell, with the setting on, resizes a column.
    if (!state.doubleClickAutoSize || row != 0)
        return;
    if (column < 0 || column >= grid.table().columnCount())
        return;
    grid.setGridColumnWidth(column, fittingWidth(grid, column));
}
