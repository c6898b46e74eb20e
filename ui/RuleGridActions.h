#pragma once
// What a table window's row buttons and grid handlers call: the row operations
// on the grid's table, with the paste messages shown through the Modal seam,
// and the Enter-key jump and header auto-size that the settings switch on.
//
//   Copy Row:   Grid_Copy_Row(*grid, grid->currentRow(), ctx);
//   Paste Row:  Grid_Paste_Row(*grid, grid->currentRow(), ctx);
//   Delete Row: if (Modal::askYesNo(...)) Grid_Delete_Row(*grid, grid->currentRow(), true);
//   Insert Row: Grid_Insert_Row(*grid, grid->currentRow(), true);
//   grid->setKeyPressHandler([&](QKeyEvent *e) { return Jump_Next_Cell(*grid, e, ctx.state); });
//   connect(grid, &RuleGridWidget::cellDoubleClicked, [&](int r, int c) { Auto_Size_Header(*grid, r, c, ctx.state); });

#include "common/RowOperations.h"

class QKeyEvent;
class RuleGridWidget;
struct AppContext;
struct ShellState;

// Copies `row` of the grid into the run's row buffer and sets the grid's
// `Do_Copy`; without a data row nothing happens.
void Grid_Copy_Row(RuleGridWidget &grid, int row, AppContext &ctx);

// Pastes the run's row buffer into `row` with the grid's `Do_Copy`: shows
// text 1302 or 1301 and changes nothing, or asks text 1300 first when the row
// is in use. Returns Pasted, or why nothing was written (AskOverwrite: the
// user answered No).
PasteOutcome Grid_Paste_Row(RuleGridWidget &grid, int row, const AppContext &ctx);

void Grid_Delete_Row(RuleGridWidget &grid, int row, bool check_first = false);
void Grid_Insert_Row(RuleGridWidget &grid, int row, bool check_first);

// The key-press handler of the text tables: with Enable_Jump_Field_Tables on,
// Enter selects the next cell and is consumed (returns true); otherwise the
// key goes on to the grid.
bool Jump_Next_Cell(RuleGridWidget &grid, QKeyEvent *event, const ShellState &state);

// The double-click handler of the text tables: with Double_Click_Auto_Size on,
// a double click on header cell (0, column) fits that column to its widest
// text, without margin. Any other cell changes nothing.
void Auto_Size_Header(RuleGridWidget &grid, int row, int column, const ShellState &state);

// The narrowest width of `column` that shows every text of it whole, the
// header's included, with the style's own cell and header margins; a
// checkbox column fits its box.
int fittingWidth(const RuleGridWidget &grid, int column);
