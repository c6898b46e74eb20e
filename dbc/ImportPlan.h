#pragma once
// The import of a CAN database into a configuration's three tables, shared by
// the import window and `cfxtool import-dbc`.
//
// pickMessages turns the user's choice (identifiers, names, a node) into the
// messages received and sent; planImport lays them out against the rows the
// tables already hold, and applyPlan appends the planned rows. The tables are
// then checked and saved like any edit of the table windows.
//
// Every picked message becomes one frame whose Dim bytes take consecutive free
// positions of the data array (first fit). Each signal of 1, 2, 4 or 8 whole
// bytes becomes one OPC UA variable at the position of its first byte; the
// frame's bytes are mapped so that the variable's bytes stand in the chosen
// order whatever the signal's byte order on the bus. A message is imported
// whole (its row, all its positions, all its variables) or not at all.

#include "common/RuleTable.h"
#include "dbc/DbcReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LanguageTable;

namespace DbcImport {

enum class Table { Receive, Send };
enum class ArrayOrder { Little, Big }; // order of a value's bytes in the data array

// A string attribute of signals that names the OPC UA variable a signal is.
// In a database that defines it (as the CAN database export writes), only the
// signals that carry it become variables, under that name; the others are
// bytes of no variable, mapped with their frame.
inline constexpr const char *VariableAttribute = "OpcUaVariable";

// Names of variables are cut to this, which keeps 250 of them well inside the
// compiler's room for texts.
inline constexpr int MaxNameLength = 128;

// Why a message or signal is left out. Each reason is a text of the language table.
enum class Reason {
    NotInDatabase = 3160,
    NoDataBytes,
    LongerThan8,
    IdentifierTooLarge,
    SameIdentifier,
    MultiplexedSignal,
    NotWholeBytes,
    PastMessageEnd,
    FloatLength,
    SharedBytes,
    ReceiveTableFull,
    SendTableFull,
    VariableTableFull,
    ArrayFull,
};

// A choice of messages: all, none, or a list of identifiers (decimal or 0x
// hexadecimal) and names.
struct Selection
{
    enum class Kind { All, None, List };
    Kind kind = Kind::None;
    QStringList items;

    // "all", "none" or a comma list; nothing for an empty list.
    static std::optional<Selection> parse(const QString &text);
};

struct Pick
{
    int message = 0; // index in Database::messages
    Table table = Table::Receive;
};

struct Picks
{
    QList<Pick> picks;       // in database order, receive picks before send picks of the same message
    QStringList unmatched;   // list items that name no message
};

// The messages to receive and to send. With a node, the messages it transmits
// (BO_ sender or BO_TX_BU_) are sent and those with a signal it receives are
// received; a message the node both sends and receives is sent.
Picks pickMessages(const Dbc::Database &db, const Selection &receive, const Selection &send, const QString &node = {});

struct PlannedFrame
{
    Table table = Table::Receive;
    int message = 0;
    quint32 id = 0;
    bool extended = false;
    int dlc = 0;
    QString name;
    QList<int> positions; // the data-array position of frame bytes 1 to dlc
    int cycleTime = 0;    // sent on timer with this period (ms); 0: the table's defaults
};

struct PlannedVariable
{
    QString name;
    QString type;
    int position = 0;
    int length = 0;
    bool readWrite = false;
    QString mnemonic;
};

struct Skipped
{
    QString message;
    QString signal; // null when the whole message is left out
    Reason reason = Reason::NotInDatabase;
};

struct Plan
{
    QList<PlannedFrame> frames;
    QList<PlannedVariable> variables;
    QList<Skipped> skipped;

    bool complete() const { return skipped.isEmpty(); }
};

// Plans the picks against the rows the tables hold now (up to each table's
// first blank key). Unmatched selection items are listed as skipped.
Plan planImport(const Dbc::Database &db, const Picks &picks, ArrayOrder order, const RuleTable &receive,
                const RuleTable &send, const RuleTable &variables);

// Appends the planned rows after the rows each table holds.
void applyPlan(const Plan &plan, RuleTable &receive, RuleTable &send, RuleTable &variables);

// The reason as the user reads it.
QString reasonText(Reason reason, const LanguageTable &texts);

} // namespace DbcImport
