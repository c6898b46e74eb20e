#pragma once
// The files of the three rule tables, read into and written from a RuleTable.
//
//   <Root><row A1="..." A2="..."/>...</Root><!--SW_VERSION = 1.001-->
//
// or, with a list element under the root (the OPC UA variables),
//
//   <Root><List><row .../>...</List></Root><!--SW_VERSION = 1.001-->
//
// What differs between the tables is a TableFormat: the element names, the
// number of rows, the attributes in file order and their defaults. Reading
// takes the root element (configurationRoot) whatever its name, every element
// child (of the root, or of its list) as the next row, and each attribute on
// its own. Writing stops at the first row whose key column is blank and gives
// every row all attributes, the untrimmed cell texts, in file order.

#include "common/RuleTable.h"
#include "common/XmlFile.h"
#include "model/Device.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>


// One attribute of a row; attribute k of a format fills table column k + 1.
struct TableAttribute
{
    const char *name;
    QString missing;    // the cell when the attribute is missing on load
    int onlyIfYes = 0;  // a column of the same row: `missing` applies only when that cell,
                        // read before this one, is "Y"; otherwise the cell stays empty
};

struct TableFormat
{
    const char *root;          // the top-level element written
    const char *list;          // the element under the root that holds the rows; nullptr: the root does
    int rows;                  // rows the table holds
    RuleTable::Variant variant;
    QList<ColumnKind> kinds;   // kinds[k]: column k + 1
    QList<TableAttribute> attributes;
    int keyColumn;             // saving stops at the first row whose cell here is blank

    // An empty table of this format: every row with column 1 checked ("Y").
    RuleTable emptyTable() const;
};

inline constexpr const char *TableFileComment = Device::VersionComment;

struct TableLoad
{
    XmlLoadResult file;
    QString problem;   // the file parsed but its rows cannot be found; the table stays empty
    int fileRows = 0;  // rows the file holds, those beyond the table included

    bool failed() const { return file.failed() || !problem.isEmpty(); }
    // Why the file could not be read, for a message that names the file.
    QString reason() const { return file.failed() ? file.reason : problem; }
    // Rows of the file the table could not take.
    int droppedRows(const TableFormat &format) const { return qMax(0, fileRows - format.rows); }
};

// Every row as a new one: column 1 checked ("Y"), every other data cell empty,
// every cell editable. Row numbers and headers stay.
void clearTable(RuleTable &table);
// The same for data rows `first` to `end` - 1 only.
void clearRows(RuleTable &table, int first, int end);

// Clears `table`, then fills it from the document. On a problem it stays empty.
TableLoad tableFromDocument(const pugi::xml_document &doc, const TableFormat &format, RuleTable &table);
// The same from a file; a missing file gives the empty table and no failure.
TableLoad loadTable(const QString &path, const TableFormat &format, RuleTable &table);

// The rows up to the first one with a blank key cell.
int savedRowCount(const RuleTable &table, const TableFormat &format);
// The whole file as written: raw, no declaration, UTF-8.
QByteArray tableDocument(const RuleTable &table, const TableFormat &format);
// Replaces the file atomically; returns the system's reason on failure.
std::optional<QString> saveTable(const QString &path, const RuleTable &table, const TableFormat &format);

// Where a save would drop rules: the first row whose key cell is blank ends
// the saved table, and every row in use from it on would be lost. A row is in
// use by the paste rule (isRowInUse), so the window's save, a paste and a CSV
// import judge a row alike.
struct TableGap
{
    int emptyRow;
    QList<int> lostRows; // ascending, never empty
};
// The gap of `table`, or nothing when saving keeps every row that holds text.
std::optional<TableGap> rowsLostOnSave(const RuleTable &table, const TableFormat &format);
// A gap message: the text's "%d" takes the empty row, its "%s" the lost rows (numberRuns).
QString tableGapMessage(const QString &text, const TableGap &gap);

// Whether both tables hold the same texts and check marks in every data cell;
// read-only flags are not compared.
bool sameRules(const RuleTable &a, const RuleTable &b);

// Fills the "%d" of a language text with `numbers` in order; "%%" gives "%".
// Anything else after "%" stays as it is, and a "%d" without a number left is
// kept, so a translated text can never read past the numbers it is given.
QString fillNumbers(const QString &text, std::initializer_list<int> numbers);
