#pragma once
// The CAN database (.dbc) reader: the text of a bus description in, the
// messages with their signals out.
//
// The reader is one pass over a token stream with a flat loop per statement:
// no recursion on the input and time linear in its size. Known statements are
// read; statements it only needs to pass over (attributes it does not use,
// relations, signal types, environment variables) are skipped up to their ';';
// an unknown keyword is skipped the same way with a note. Real files bend the
// grammar, so the reader also takes a bare "m" as a multiplexor mark, missing
// blanks, commas in value lists, names that begin with digits ("2017_5") and a
// comment whose ';' is missing before the next keyword. A comment or attribute
// it cannot attach to anything is skipped with a note. Anything else that
// breaks the grammar ends the read with one error "line L, column C: reason".
// Errors and notes are language indices with their arguments; errorText and
// noteText put them into the words of a language table.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LanguageTable;

namespace Dbc {

// A message of the reader: the text at `index` with its arguments, each a
// literal or a message of its own.
struct Text
{
    int index = 0;    // 0: `literal`
    int item = -1;    // >= 0: that item of the '|'-separated list at `index`
    QString literal;
    QList<Text> arguments;
};

// Something the reader passed over; line 0 for the note that further notes were left out.
struct Note
{
    int line = 0;
    Text text;
};

// The name of the pseudo-message that files use to hold signals of no message.
inline constexpr const char *IndependentSignals = "VECTOR__INDEPENDENT_SIG_MSG";

enum class ByteOrder { Motorola, Intel };     // written @0 and @1
enum class ValueType { Integer, Float, Double }; // SIG_VALTYPE_ 0, 1, 2

struct ValueName
{
    qint64 value = 0;
    QString name;
};

struct Signal
{
    QString name;
    int startBit = 0;  // Intel: the least significant bit; Motorola: the most significant one
    int length = 0;    // bits
    ByteOrder order = ByteOrder::Intel;
    bool isSigned = false;
    ValueType valueType = ValueType::Integer;
    double factor = 1;
    double offset = 0;
    double minimum = 0;
    double maximum = 0;
    QString unit;
    QStringList receivers;
    bool multiplexor = false;          // M (or a bare m), or the M of m<k>M
    std::optional<qint64> multiplexed; // the k of m<k>
    QString comment;
    QList<ValueName> values;
    QHash<QString, QString> attributes; // BA_ on the signal, as written
};

struct Message
{
    quint32 id = 0;        // the low 29 bits of the written identifier
    quint32 writtenId = 0; // as written, bit 31 included
    bool extendedMark = false; // bit 31 of the written identifier
    QString name;
    int length = 0;        // bytes
    QString sender;
    QStringList transmitters; // BO_TX_BU_
    QList<Signal> signalList;
    QString comment;
    QHash<QString, QString> attributes; // BA_ on the message, as written
    int line = 0;
};

struct AttributeDefinition
{
    QString object; // "", "BU_", "BO_", "SG_" or "EV_"
    QString name;
    QString defaultValue; // BA_DEF_DEF_, as written
};

struct Database
{
    QString version;
    QStringList nodes;
    QList<Message> messages;
    QHash<QString, QList<ValueName>> valueTables;
    QList<AttributeDefinition> attributeDefinitions;
    QList<Note> notes; // what was skipped

    // The message's attribute, or the definition's default; nothing when neither is there.
    std::optional<QString> messageAttribute(const Message &message, const QString &name) const;
    // Whether an attribute `name` is defined for signals (BA_DEF_ SG_).
    bool definesSignalAttribute(const QString &name) const;
    // The message that `id` (low 29 bits) names, or nothing.
    const Message *message(quint32 id) const;
};

struct ReadResult
{
    std::optional<Database> database;
    QString error; // in English: "line L, column C: reason"; empty on success
    Text reason;   // the reason of the error; `line` 0 for a file that could not be read
    int line = 0;
    int column = 0;

    bool ok() const { return database.has_value(); }
};

// Reads a database from its bytes: UTF-8 (with or without a byte-order mark)
// or, when the bytes are not valid UTF-8, Windows-1252.
ReadResult readDatabase(const QByteArray &bytes);
// The same from text already decoded.
ReadResult readDatabaseText(const QString &text);
// Reads the file; a file that cannot be opened gives the system's reason as the error.
ReadResult readDatabaseFile(const QString &path);

// The message in the language of `texts`; a translated list of another
// length than the English one gives the English item.
QString textOf(const Text &text, const LanguageTable &texts);
// "line L, column C: reason" (just the reason for a file that could not be read).
QString errorText(const ReadResult &result, const LanguageTable &texts);
// "line L: what was skipped".
QString noteText(const Note &note, const LanguageTable &texts);

} // namespace Dbc
