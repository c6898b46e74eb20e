#pragma once
// The operations behind the four row buttons of every table window, the one
// row buffer they share, and the Enter-key jump of the text tables. Each
// operation acts on the data row passed in (the window's current row); a row
// outside 1 .. R-1 (no current cell) leaves everything as it is. Nothing here
// touches row 0, column 0, R or C.

#include "common/RuleTable.h"

#include <QList>
#include <QStringList>

// Texts of the paste refusals and question.
namespace RowTexts {
inline constexpr int RowInUse = 1300;     // "Row Already used. Do you want to overwrite the values?"
inline constexpr int CopyMismatch = 1301; // "Error in the Copy values!!! Copy a valid row before Paste it"
inline constexpr int NotCopied = 1302;    // "Error!!! Copy a valid row before Paste it"
} // namespace RowTexts

// The last copied row, one for the whole run, shared by every table window.
// Starts empty and is only replaced by the next copy.
struct RowBuffer
{
    QStringList values;       // entry k: data column k + 1
    QList<bool> checkboxFlags; // entry k: column k + 1 was a checkbox cell; written only by a
                               // copy from a checkbox-cell table
};

// Fills the buffer from `row`: the cell texts unchanged, and in a checkbox-cell
// table "Y"/"N" for checkbox cells with their flags set. A copy from a text
// table leaves the flags as they were.
void copyRuleRow(const RuleTable &table, int row, RowBuffer &buffer);

enum class PasteOutcome {
    Pasted,        // the row now holds the buffer
    NotCopied,     // refused: no copy in this showing of the window (text 1302)
    SizeMismatch,  // refused: the buffer holds a row of another table (text 1301)
    AskOverwrite,  // the row is in use: ask text 1300, then call again confirmed
    NoRow,         // no data row to paste into
};

// Pastes the buffer into `row`, checking in this order: the window's `hasCopiedRow`,
// the buffer's size, and whether the row is in use. A row in use is written
// only when `overwriteConfirmed`; otherwise the answer is AskOverwrite and
// nothing changes. Read-only flags are not changed; the buffer stays.
PasteOutcome pasteRuleRow(RuleTable &table, int row, bool hasCopiedRow, const RowBuffer &buffer,
                            bool overwriteConfirmed = false);

// The language text to show for `outcome`, or -1 when there is none.
int pasteText(PasteOutcome outcome);

// The one "row in use" rule of each kind of table: whether a paste into `row`
// must ask first, and whether a save that ends before `row` would lose it
// (rowsLostOnSave, for the window and the CSV import alike). Text table: a
// non-checkbox column holds text that is not blank. Checkbox-cell table: a
// text cell holds any text, blanks included.
bool isRowInUse(const RuleTable &table, int row);

// Removes `row`: the rows below move up and the last row is emptied. In a
// checkbox-cell table the read-only flags move with the cells, and the emptied
// last row is read-only throughout, its column-1 box checked when `checkFirst`.
void deleteRuleRow(RuleTable &table, int row, bool checkFirst = false);

// Inserts an empty row at `row`: the rows below move down and the last row's
// content is lost. The new row gets column 1 checked ("Y" in a text table) when
// `checkFirst`; in a checkbox-cell table it is editable throughout and the
// read-only flags move down with the cells.
void insertRuleRow(RuleTable &table, int row, bool checkFirst);

struct GridCell
{
    int row = 0;
    int column = 0;
    friend bool operator==(const GridCell &, const GridCell &) = default;
};

inline constexpr char16_t EnterKey = 13;

// The Enter-key jump of the text tables. With `enabled` off, or any key but
// Enter, returns `selected` and leaves `key` alone. Otherwise consumes the key
// (sets it to 0) and returns the next cell: the next column, or column 1 of the
// next row, wrapping from the last cell to row 1; a selection in row 0 or
// column 0 stays where it is.
GridCell nextCell(const RuleTable &table, GridCell selected, char16_t &key, bool enabled);
