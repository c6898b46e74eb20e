#include "common/TableFind.h"

std::optional<GridCell> findCell(const RuleTable &table, GridCell from, const QString &text, bool backwards)
{
    const int rows = table.dataRowCount();
    const int columns = table.dataColumnCount();
    const int cells = rows * columns;
    if (text.isEmpty() || cells == 0)
        return std::nullopt;
    // Cells numbered 0 .. cells-1 in reading order; a start outside the data
    // begins before the first cell (or after the last, backwards).
    int start = table.isDataRow(from.row) && from.column >= 1 && from.column <= columns
                    ? (from.row - 1) * columns + (from.column - 1)
                    : (backwards ? 0 : cells - 1);
    const int step = backwards ? cells - 1 : 1;
    for (int n = 1; n <= cells; ++n) {
        const int i = (start + n * step) % cells;
        const int row = i / columns + 1;
        const int column = i % columns + 1;
        if (table.kind(column) == ColumnKind::Checkbox)
            continue;
        if (table.text(row, column).contains(text, Qt::CaseInsensitive))
            return GridCell{row, column};
    }
    return std::nullopt;
}
