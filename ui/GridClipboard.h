#pragma once
// Ctrl+C and Ctrl+V on a grid: blocks of cells through the system clipboard,
// as tab-separated text a spreadsheet reads and writes. The row buffer of
// Copy Row / Paste Row is a different thing and is left alone.

#include "exchange/CellBlock.h"

class LanguageTable;
class RuleGridWidget;

// The selected cells' bounding block, or the current cell when none is selected.
CellRange selectedRange(const RuleGridWidget &grid);

// Puts the selected cells on the clipboard.
void copyCells(const RuleGridWidget &grid);

// Pastes the clipboard's text at the current cell and selects what it wrote;
// a block that does not fit or holds a text a cell cannot take is refused with
// a message and nothing is written. Returns the cells written (empty when none).
CellRange pasteCells(RuleGridWidget &grid, const LanguageTable &texts);
