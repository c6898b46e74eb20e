#pragma once
// What a table window's row buttons and grid handlers call: the row operations
// on the grid's table, with the paste messages shown through the Modal seam,
// and the Enter-key jump and header auto-size that the settings switch on.
//
//   Copy Row:   copyRuleRow(*grid, grid->currentRow(), ctx);
//   Paste Row:  pasteRuleRow(*grid, grid->currentRow(), ctx);
//   Delete Row: if (Modal::askYesNo(...)) deleteRuleRow(*grid, grid->currentRow(), true);
//   Insert Row: insertRuleRow(*grid, grid->currentRow(), true);
//   grid->setKeyPressHandler([&](QKeyEvent *e) { return nextCell(*grid, e, ctx.state); });
//   connect(grid, &RuleGridWidget::cellDoubleClicked, [&](int r, int c) { autoSizeColumn(*grid, r, c, ctx.state); });

#include "common/RowOperations.h"

class QKeyEvent;
class RuleGridWidget;
struct AppContext;
struct ProgramState;

// Copies `row` of the grid into the run's row buffer and sets the grid's
// `hasCopiedRow`; without a data row nothing happens.
void copyRuleRow(RuleGridWidget &grid, int row, AppContext &ctx);

// Pastes the run's row buffer into `row` with the grid's `hasCopiedRow`: shows
// text 1302 or 1301 and changes nothing, or asks text 1300 first when the row
// is in use. Returns Pasted, or why nothing was written (AskOverwrite: the
// user answered No).
PasteOutcome pasteRuleRow(RuleGridWidget &grid, int row, const AppContext &ctx);

void deleteRuleRow(RuleGridWidget &grid, int row, bool checkFirst = false);
void insertRuleRow(RuleGridWidget &grid, int row, bool checkFirst);

// The key-press handler of the text tables: with jumpToNextField on,
// Enter selects the next cell and is consumed (returns true); otherwise the
// key goes on to the grid.
bool nextCell(RuleGridWidget &grid, QKeyEvent *event, const ProgramState &state);

// The double-click handler of the text tables: with doubleClickAutoSize on,
// a double click on header cell (0, column) fits that column to its widest
// text, without margin. Any other cell changes nothing.
void autoSizeColumn(RuleGridWidget &grid, int row, int column, const ProgramState &state);

// The narrowest width of `column` that shows every text of it whole, the
// header's included, with the style's own cell and header margins; a
// checkbox column fits its box.
int fittingWidth(const RuleGridWidget &grid, int column);
