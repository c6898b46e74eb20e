#pragma once
// The map of the gateway's 2000-byte data array and its integrity rules.
//
// Data flow: the three table files are read (loadMapFiles, refusing a file its
// table window could not read), their rows are taken exactly as the compiler
// takes them (takeMapRows), the map lists for every position who writes it
// (receive frame bytes), who reads it (send frame bytes) and which variables
// cover it (buildDataMap), and the rules turn map and rows into issues
// (checkIntegrity). Positions outside the array are not part of the map and
// take part in no warning; a variable reaching there is the one error.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <pugixml.hpp>
#include <vector>

class LanguageTable;

namespace DataMap {

inline constexpr int FirstText = 3201; // texts of the issues, in Kind order
// "The compile refuses this configuration: %1", %1 the compile's reason.
inline constexpr int TxtCompileRefuses = 3800;

// A taken frame row: its 1-based table row and the position of each data byte
// (Image::Unmapped where it has none).
struct FrameRow
{
    int row = 0;
    std::array<quint16, 8> bytes{};
    quint32 identifier = 0; // as the compiler writes it: COB-ID and the 29-bit mark
    QString cobId;          // as written, for the user
    QString mnemonic;
    int dim = 8;            // as the compiler writes it
    quint8 flags = 0;       // Image::Flag*
    quint32 time = 0;       // send period (ms)
};

// A taken (enabled) variable.
struct VariableRow
{
    int row = 0;
    int position = 0; // as the compiler writes it
    int length = 0;
    bool readWrite = false;
    QString name;
    quint32 typeCode = 0; // as the compiler writes it (VariableTypes)
};

struct TakenRows
{
    QList<FrameRow> receive;
    QList<FrameRow> send;
    QList<VariableRow> variables;
};

struct FrameByte
{
    int row = 0;
    int byte = 0; // 1..8

    bool operator==(const FrameByte &) const = default;
};

struct PositionUse
{
    QList<FrameByte> writers;  // receive frame bytes
    QList<FrameByte> readers;  // send frame bytes
    QList<int> variables;      // rows of the variables covering it

    bool used() const { return !writers.isEmpty() || !readers.isEmpty() || !variables.isEmpty(); }
};

// Only the positions some row touches are kept: most of the array is unused,
// and every pass over the map goes over those positions alone.
struct Map
{
    std::vector<int> touched;      // ascending positions of the data array
    std::vector<PositionUse> uses; // one per touched position

    // The use of `position`: empty for one nobody touches or outside the array.
    const PositionUse &at(int position) const;
};

enum class Kind { VariablePastEnd, ReceiveOverlap, VariableOverlap, VariableUnwritten, SendUnwritten, DuplicateFrame };
enum class Severity { Error, Warning };

struct Issue
{
    Kind kind = Kind::VariablePastEnd;
    QList<int> opcuaRows;
    QList<int> receiveRows;
    QList<int> sendRows;
    QList<int> positions; // ascending
    QString cobId{};      // duplicate-frame: the COB-ID the rows share, as its first row writes it

    Severity severity() const { return kind == Kind::VariablePastEnd ? Severity::Error : Severity::Warning; }
};

// "variable-past-end", "receive-overlap", ...: the stable names of scripts and JSON.
QString kindName(Kind kind);
// The kind as a user reads it, from `texts`.
QString kindLabel(Kind kind, const LanguageTable &texts);
// The issue in words, from `texts`.
QString issueText(const Issue &issue, const LanguageTable &texts);

// The rows of the three documents as the compiler takes them; a null document
// (missing file) gives no rows.
TakenRows takeMapRows(const pugi::xml_document *opcUa, const pugi::xml_document *receive,
                      const pugi::xml_document *send);

Map buildDataMap(const TakenRows &rows);

// Issues in Kind order; within a kind, by their first row or position.
QList<Issue> checkIntegrity(const TakenRows &rows, const Map &map);

bool hasError(const QList<Issue> &issues);

struct MapFiles
{
    TakenRows rows;
    std::optional<QString> failure; // "<file>: <reason>" of the first file that cannot be read as its table
};

// Reads the three table files of a configuration folder; missing files give no rows.
// A file named in `unsaved` (bare file name) is read from those bytes instead:
// a window's edits not yet saved.
MapFiles loadMapFiles(const QString &folder, const QHash<QString, QByteArray> &unsaved = {});

// Map, rows and issues together, as the window and the report use them.
struct Analysis
{
    TakenRows rows;
    Map map;
    QList<Issue> issues;
    std::optional<QString> failure;
    // The compile's reason when it refuses the configuration (the table files
    // read, but the compile would not go on): an error of the map as well.
    std::optional<QString> refusal;

    bool hasError() const { return refusal || DataMap::hasError(issues); }
};
Analysis analyseFolder(const QString &folder);

// The map and issues as JSON: used positions only, 1-based rows; a compile
// refusal as the key "refused".
QByteArray mapJson(const Map &map, const QList<Issue> &issues, const std::optional<QString> &refusal = {});

// One line per issue: "<kind>: <text>", with the stable kind names.
QStringList issueLines(const QList<Issue> &issues, const LanguageTable &texts);
// The same with the kinds in the language of `texts`.
QStringList issueLabelLines(const QList<Issue> &issues, const LanguageTable &texts);

} // namespace DataMap
