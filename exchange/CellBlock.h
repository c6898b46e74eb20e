#pragma once
// Blocks of cells through the system clipboard, as spreadsheets exchange them:
// tab-separated fields, one line per row, a field in quotes when it holds a
// tab, a line break or a quote.
//
// Copy gives the cells as the file holds them ("Y"/"N" for a box). Paste goes
// from the current cell over as many rows and columns as the text holds and
// writes all or nothing: a block that runs past the table, a list column
// given a text that is none of its entries, or a box given anything but Y or
// N is refused, and so is a NUL character anywhere. Like Paste Row it writes
// cells whatever their read-only flag. The CSV import checks its cells the
// same way (acceptedCell).

#include "common/RuleTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class LanguageTable;

// Table rows and columns, both ends included.
struct CellRange
{
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;

    int rows() const { return bottom - top + 1; }
    int columns() const { return right - left + 1; }
    bool isEmpty() const { return rows() <= 0 || columns() <= 0; }
};

// The entry of a list that a typed or pasted text stands for: the entry
// itself, the same text up to case and surrounding blanks, or number text
// ("$1F", "007") whose decimal value is an entry. Blank text stands for an
// empty cell. Nothing when the list does not offer it ("2500" in 0 to 1999).
class EntryIndex
{
public:
    EntryIndex() = default;
    explicit EntryIndex(const QStringList &entries);
    std::optional<QString> entryFor(const QString &text) const;

private:
    QStringList m_entries;
    QHash<QString, int> m_folded; // case-folded entry -> its index
};

// A cell as the table's file holds it: "Y"/"N" for a box cell, otherwise its text.
QString cellValue(const RuleTable &table, int row, int column);

// A list of byte positions: "None", then "0" to "N-1". Cells of such a column
// accept typing a position.
bool isPositionList(const QStringList &entries);

// The tab-separated text of `range`, each line ended by "\n".
QString copyBlock(const RuleTable &table, const CellRange &range);

struct PasteProblem
{
    enum Kind { Empty, DoesNotFit, NotAnEntry, NotYesNo, HoldsNul };
    Kind kind = Empty;
    int rows = 0;     // DoesNotFit: the block's size
    int columns = 0;
    int row = 0;      // the cell: DoesNotFit the start, otherwise the refused one
    int column = 0;
    QString text;     // NotAnEntry, NotYesNo, HoldsNul: the refused text
};

// What cell (row, column) of `table` holds for `text`: a list column the entry
// it stands for, a box "Y" or "N" (or "" in a text table's box cell, as Delete
// Row leaves it), any other column the text itself. A text holding NUL, which
// the table's file cannot carry, is refused in every column.
struct CellCheck
{
    QString value;
    std::optional<PasteProblem::Kind> refused; // NotAnEntry, NotYesNo or HoldsNul
};
CellCheck acceptedCell(const RuleTable &table, int row, int column, const QString &text, const QList<EntryIndex> &lists);

struct PastePlan
{
    CellRange range;             // the cells written
    QList<QStringList> values;   // per row of the block, its fields (a short line writes fewer)
    std::optional<PasteProblem> problem;
};

// Plans pasting `text` at cell (row, column). `lists[c]` indexes the entries
// of list column c; other columns need none.
PastePlan planPaste(const RuleTable &table, int row, int column, const QString &text,
                    const QList<EntryIndex> &lists);
// Writes a plan without a problem.
void applyPaste(RuleTable &table, const PastePlan &plan);

QString pasteProblemMessage(const PasteProblem &problem, const RuleTable &table, const LanguageTable &texts);

namespace ClipboardTexts {
inline constexpr int Empty = 3316;
inline constexpr int DoesNotFit = 3317;
inline constexpr int NotAnEntry = 3318;
inline constexpr int NotYesNo = 3319;
inline constexpr int HoldsNul = 3745;
} // namespace ClipboardTexts
