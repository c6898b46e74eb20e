#pragma once
// The three rule tables as CSV files for spreadsheets.
//
// Export: a header row with the file's attribute names in the file's order,
// then one record per row with the cell texts as the window shows them ("Y"/"N"
// for a box), down to the last row that differs from a new one, so nothing
// the table holds is lost (a row of empty cells at the end carries nothing).
// A cell a spreadsheet would run as a formula (beginning with =, +, -, @, tab
// or CR) is written behind a "'", and so is one that itself begins with "'".
//
// Import is strict: the header names columns of the table, each once; every
// record has the header's number of fields; each cell passes the check a
// paste passes (acceptedCell: list entries, Y or N, no NUL). It then builds
// the file's document from the records and loads it with the table's own
// loader, so a column the header lacks takes the value a missing attribute
// takes; an OPC UA row without a Length takes the one its Type gives. Last it
// refuses what the table's OK would lose or refuse (rows after a row with a
// blank key, the table's own check). All or nothing: a refused file lists
// its problems (up to MaxImportProblems) and leaves the table as it was.

#include "model/TableFile.h"
#include "exchange/CellBlock.h"
#include "exchange/Csv.h"

#include <QByteArray>
#include <functional>
#include <optional>

class LanguageTable;

// Why a table check refused a row: the row, the column and the message.
struct TableRefusal
{
    int row;
    int column;
    QString message;
};

// One of the three tables, as cfxtool names it.
struct TableKind
{
    const char *name;      // "opcua", "receive", "send"
    const char *fileName;  // in the configuration folder
    const TableFormat &format;
    // The table's loader over a document: clears `table`, then fills it.
    std::function<TableLoad(const pugi::xml_document &, RuleTable &)> fromDocument;
    // The table's check; nothing when every row passes.
    std::function<std::optional<TableRefusal>(const RuleTable &, const LanguageTable &)> check;
};

const QList<TableKind> &tableKinds();
// The kind named `name`, or nullptr.
const TableKind *tableKind(QStringView name);
// Loads a table file as the table's window does.
TableLoad loadTableKind(const TableKind &kind, const QString &path, RuleTable &table);

// The rows export writes: 1 to the last row that is neither new nor blank.
int exportedRowCount(const RuleTable &table);
QList<QStringList> exportRecords(const RuleTable &table, const TableFormat &format);
QByteArray exportCsv(const RuleTable &table, const TableFormat &format);

// Why an import was refused. `line` and `column` point into the CSV file
// (column: the field, from 1; 0 when it does not apply).
struct ImportProblem
{
    enum Kind {
        Syntax,        // `syntax` says what
        NoHeader,
        UnknownColumn, // `name`
        DoubleColumn,  // `name`
        TooManyFields,
        TooManyRows,   // `count`: the rows the table holds
        LostRow,       // row `row` would not be saved: the key `name` is blank in row `count`
        Check,         // `message`: the table check's own
        TooFewFields,  // `count`: the record's fields, `header`: the header's
        Cell,          // `cell` says why `name` does not fit the cell
    };
    Kind kind = Syntax;
    int line = 0;
    int column = 0;
    CsvSyntaxError::Kind syntax = CsvSyntaxError::NotUtf8;
    QString name;
    int row = 0;          // the table row a record fills; 0 for the header and the file as a whole
    int tableColumn = 0;  // the table column it concerns, or 0
    int count = 0;
    int header = 0;
    PasteProblem::Kind cell = PasteProblem::NotAnEntry;
    QString message;
};

inline constexpr int MaxImportProblems = 20;

struct TableImport
{
    QList<ImportProblem> problems; // the first MaxImportProblems found, in file order
    int problemCount = 0;          // all found
    int rows = 0;                  // rows the file gave

    bool failed() const { return !problems.isEmpty(); }
};

// Replaces the rows of `table` (a table of `kind`) with the CSV file's rows.
// On a problem `table` is left exactly as it was.
TableImport importCsv(const QByteArray &csv, const TableKind &kind, RuleTable &table, const LanguageTable &texts);

// The problem in words, from the language table: the file line, and for a
// record the table row it fills.
QString importProblemMessage(const ImportProblem &problem, const TableKind &kind, const LanguageTable &texts);
// Every listed problem, one a line, and a last line when more were found.
QString importProblemsMessage(const TableImport &import, const TableKind &kind, const LanguageTable &texts);
// What a successful import tells: the rows it read.
QString importedRowsMessage(int rows, const LanguageTable &texts);

// Texts of the CSV exchange.
namespace ExchangeTexts {
inline constexpr int ExportCaption = 3300;
inline constexpr int ImportCaption = 3301;
inline constexpr int ExportHint = 3302;
inline constexpr int ImportHint = 3303;
inline constexpr int AtLine = 3304;       // "Line %1:"
inline constexpr int AtLineColumn = 3305; // "Line %1, column %2:"
inline constexpr int NotUtf8 = 3306;
inline constexpr int UnclosedQuote = 3307;
inline constexpr int TextAfterQuote = 3308;
inline constexpr int NoHeader = 3309;
inline constexpr int UnknownColumn = 3310;
inline constexpr int DoubleColumn = 3311;
inline constexpr int TooManyFields = 3312;
inline constexpr int TooManyRows = 3313;
inline constexpr int LostRow = 3314;
inline constexpr int FileFilter = 3315;
inline constexpr int AtRecord = 3740;       // "File line %1, table row %2:"
inline constexpr int AtRecordColumn = 3741; // "File line %1, table row %2, %3:"
inline constexpr int TooFewFields = 3742;
inline constexpr int OneField = 3775; // TooFewFields for a row of one field
inline constexpr int NotAnEntry = 3743;
inline constexpr int NotYesNo = 3744;
inline constexpr int HoldsNul = 3746;
inline constexpr int MoreProblems = 3747;
inline constexpr int RowRead = 3748;
inline constexpr int RowsRead = 3749;
} // namespace ExchangeTexts
