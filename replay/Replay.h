#pragma once
// Replaying a CAN recording through a configuration, as the gateway applies it.
//
// Data flow: readSetup compiles the configuration in memory (the compiler's own
// row readers) and keeps what the gateway's receive path uses: the enabled
// receive frames of the frame table and the OPC UA variables. A Replayer then
// takes the log's frames in order (CanLogReader): every receive row whose
// COB-ID equals the frame's identifier and whose Type matches its kind (2.0B
// for an extended identifier, the other types for a standard one) writes its
// Dim data bytes into the 2000-byte data array at their positions, "None"
// bytes skipped; a frame shorter than Dim writes the bytes it has and counts
// as short. A row with a TimeOut above 0 whose frame has not come for more
// than TimeOut milliseconds since its last one has its bytes cleared to 0 at
// that moment (last frame + TimeOut) and counts as a time-out; a frame exactly
// TimeOut milliseconds after the last one is in time. The clock of a row starts
// with its first frame. Variables read their bytes by type in the array byte
// order chosen; every change of a variable goes to the change sink.
//
// Times are microseconds from the log's first frame. A frame stamped earlier
// than the one before it (logs merged by hand) is taken at the earlier one's
// time, so the clock never runs back. Remote frames carry no data: no row takes
// them, and they are listed with the frames no row took.

#include "compiler/ImageCompiler.h"
#include "dbc/DbcReader.h"
#include "model/VariableTypes.h"
#include "replay/CanLog.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Replay {

enum class ByteOrder { Little, Big }; // of a value's bytes in the data array

struct ReceiveRule
{
    quint32 id = 0;
    bool extended = false;
    quint32 timeOut = 0; // milliseconds; 0: never
    int dim = 0;         // data bytes the row writes, at most 8
    std::array<quint16, 8> positions{};
};

struct Variable
{
    QString name;
    const OpcUa::VariableType *type = nullptr;
    int position = 0;
    int length = 0; // bytes read: the type's, or Length for the text types
};

struct Setup
{
    QList<ReceiveRule> rules;
    QList<Variable> variables; // in table order (enabled rows)
};

// The receive rules and variables of a compile's records.
Setup setupOf(const ImageCompiler &compiler);

struct SetupRead
{
    std::optional<Setup> setup;
    QString error; // the compile's reason
};
// Compiles the configuration folder in memory and takes its setup.
SetupRead readSetup(const QString &folder);

// A variable's value as an OPC UA client reads it.
struct Value
{
    enum class Kind { Null, Boolean, Signed, Unsigned, Real, Text, Bytes };
    Kind kind = Kind::Null;
    bool isFloat = false; // Real: a Float, printed with a Float's digits
    bool wide = false;    // Signed, Unsigned: Int64 or UInt64, which JSON writes as a decimal string
    qint64 i = 0;
    quint64 u = 0;
    double r = 0;
    QByteArray bytes; // Text: the text's bytes up to the first 0; Bytes: all

    bool operator==(const Value &) const = default;
};

// The value of `v` in `array` (DataArraySize bytes).
Value readValue(const quint8 *array, const Variable &v, ByteOrder order);
// For lists and CSV: decimal numbers, true/false, the text, lower-case hex; empty for Null.
QString valueText(const Value &value);
// As --json prints it: numbers up to 32 bits and finite reals as numbers, 64-bit
// integers as decimal strings, "NaN"/"Infinity"/"-Infinity", null.
QJsonValue valueJson(const Value &value);
// The value on a plot's axis; NaN for texts and Null.
double plotValue(const Value &value);

struct NotTaken
{
    quint32 id = 0;
    bool extended = false;
    qint64 count = 0;
};

// The first frame of a database message where a variable named after one of
// its signals differs from the raw value the database decodes.
struct Disagreement
{
    int variable = 0;
    qint64 time = 0;
    Value value;
    Value database;
};

struct Summary
{
    qint64 frames = 0;
    qint64 taken = 0;
    qint64 shortFrames = 0;
    qint64 timeouts = 0;
    qint64 skippedLines = 0;
    qint64 fdFrames = 0;
    QList<NotTaken> notTaken; // by identifier, standard before extended
};

class Replayer
{
public:
    // `database` (may be null) is compared as frames come; it must outlive the replayer.
    Replayer(Setup setup, ByteOrder order, const Dbc::Database *database = nullptr);

    // Called for every change of a variable: time, variable index. A variable
    // changes when a frame or a time-out first writes it, or alters its value.
    using ChangeSink = std::function<void(qint64 time, int variable)>;
    void setChangeSink(ChangeSink sink) { m_sink = std::move(sink); }
    // Keeps the values as they stand at `time` (values() then gives them).
    void setStopTime(qint64 time) { m_stopTime = time; }

    void take(const CanFrame &frame);
    // Ends the log: the values at the stop time when it lies past the last frame.
    void finish();

    const Setup &setup() const { return m_setup; }
    // The current value of a variable (during the replay: as the change sink sees it).
    Value value(int variable) const;
    // After finish: the values at the stop time, or at the end of the log.
    QList<Value> values() const;
    qint64 lastTime() const { return m_lastTime; }
    // The data array as it stands (Image::DataArraySize bytes).
    const quint8 *array() const { return m_array.data(); }
    Summary summary() const;
    QList<Disagreement> disagreements() const;

private:
    void expire(qint64 before);
    void writeRule(int rule, const quint8 *data, int count);
    void publish(qint64 time);
    void compare(const CanFrame &frame, qint64 time);
    void snapshot();

    Setup m_setup;
    ByteOrder m_order;
    ChangeSink m_sink;
    std::vector<quint8> m_array;
    // Rules by key (id | extended << 31), sorted for lookup.
    std::vector<std::pair<quint32, int>> m_ruleKeys;
    // Variables covering each position p of the array: m_covering[m_coverageAt[p] .. m_coverageAt[p + 1]).
    std::vector<int> m_coverageAt;
    std::vector<int> m_covering;
    // Per variable: written at all, the bytes last published, marked in this step.
    std::vector<bool> m_written;
    std::vector<size_t> m_shadowAt;
    std::vector<quint8> m_shadow;
    std::vector<bool> m_dirty;
    std::vector<int> m_dirtyList;
    // Time-outs: the deadline of each rule (-1: not running), and the running
    // rules as a binary heap, earliest (then lowest rule) first, with each rule's place in it.
    std::vector<qint64> m_deadline;
    std::vector<int> m_heap;
    std::vector<int> m_heapAt;
    bool before(int a, int b) const;
    void siftUp(size_t at);
    void siftDown(size_t at);

    struct Check
    {
        int variable;
        const Dbc::Signal *signal;
    };
    std::unordered_map<quint32, std::vector<Check>> m_checks;
    std::vector<std::optional<Disagreement>> m_disagreements;

    std::unordered_map<quint32, qint64> m_notTaken;
    Summary m_counts;
    bool m_started = false;
    qint64 m_firstTime = 0;
    qint64 m_lastTime = 0;
    std::optional<qint64> m_stopTime;
    std::optional<QList<Value>> m_stopValues;
};

// The raw value the database's signal holds in `data`: integers signed or
// not, Float and Double by their bits. Null when the frame is too short.
Value signalValue(const Dbc::Signal &signal, const quint8 *data, int length);

struct ReplayRun
{
    std::optional<QString> error; // a read error, or why the log holds no frame
    bool cancelled = false;
    Summary summary;              // the replayer's counts with the reader's
};

// Feeds every frame of `reader` to `replayer`, then finishes it. `progress`
// (may be empty) is told the bytes read now and then and may answer false to cancel.
ReplayRun replayLog(CanLogReader &reader, Replayer &replayer, const LanguageTable &texts,
                    const std::function<bool(qint64 bytes)> &progress = {});

// Seconds from the log's start, as the outputs write them: "12.345678".
QString secondsText(qint64 micros);

// The timeline as CSV, one line per change of a variable: the header line,
// then lines appended one by one (UTF-8, LF, fields quoted as spreadsheets read them).
QByteArray timelineCsvHeader();
void appendTimelineCsv(QByteArray &csv, qint64 time, const QString &variable, const Value &value);

// The changes of a replay, kept for a plot: each change's time and the
// variable's bytes, so that any value can be read back exactly.
class Timeline
{
public:
    explicit Timeline(const Setup &setup);
    // Records the change of `variable` whose bytes now are `array` (the whole data array).
    void record(qint64 time, int variable, const quint8 *array);

    int changeCount() const { return int(m_times.size()); }
    qint64 time(int change) const { return m_times[size_t(change)]; }
    int variableOf(int change) const { return m_variables[size_t(change)]; }
    Value value(int change, ByteOrder order) const;

    // The changes of one variable, in time order (indices of changes).
    const std::vector<int> &changesOf(int variable) const { return m_byVariable[size_t(variable)]; }
    // The last change of `variable` at or before `time`; -1 when none.
    int changeAt(int variable, qint64 time) const;

    // The whole timeline as CSV; nothing when it would pass `maxBytes`.
    std::optional<QByteArray> csv(ByteOrder order, qint64 maxBytes) const;

private:
    const Setup &m_setup;
    std::vector<qint64> m_times;
    std::vector<int> m_variables;
    std::vector<size_t> m_offsets;
    std::vector<quint8> m_bytes;
    std::vector<std::vector<int>> m_byVariable;
};

} // namespace Replay
