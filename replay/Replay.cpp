/*
 * Replays CAN frames into a copy of the gateway's data array and reports each variable change.
 * setupOf turns a compile into receive rules and variables. A Replayer then takes frames one by
 * one: it finds the frame's rules by key, has writeRule copy the bytes and mark the variables that
 * cover them, and has publish compare those variables with their last published bytes before
 * calling the sink. Time-outs sit in an indexed binary heap that expire drains before each frame.
 * Call take for every frame, then finish, then values or summary. Timeline keeps the sink's
 * changes so they can be read back.
 */
#include "replay/Replay.h"

#include "exchange/Csv.h"
#include "language/LanguageTable.h"
#include "model/Device.h"

#include <QJsonArray>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Replay {

namespace {

// Bit 31 marks an extended identifier, so standard 0x123 and extended 0x123 get different keys
// (0x123 and 0x80000123); summary() splits a key back by masking that bit.
quint32 keyOf(quint32 id, bool extended)
{
    return id | (extended ? 0x80000000u : 0u);
}

// The value's bytes as one unsigned number, in the array's byte order.
quint64 assemble(const quint8 *bytes, int count, ByteOrder order)
{
    quint64 v = 0;
    for (int k = 0; k < count; ++k) {
        // Example: bytes {0x12, 0x34} give 0x3412 for Little and 0x1234 for Big.
        const int significance = order == ByteOrder::Little ? k : count - 1 - k;
        v |= quint64(bytes[k]) << (8 * significance);
    }
    return v;
}

// Flips and subtracts the sign bit; `bits` must be at least 1. Example with bits 8: 0xFF gives
// 0x7F − 0x80 = −1, and 0x7F gives 0xFF − 0x80 = 127.
qint64 signExtend(quint64 v, int bits)
{
    if (bits >= 64)
        return qint64(v);
    const quint64 sign = quint64(1) << (bits - 1);
    return qint64((v ^ sign) - sign);
}

// The shortest text that reads back as the same number.
template <typename T>
QString shortest(T v)
{
    // std::to_chars with no precision writes the shortest round-trip form, and 64 chars hold any
    // double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// A Float as the double its shortest text names, so that 0.1f prints as 0.1.
double floatAsDouble(float f)
{
    // Widening 0.1f directly would give 0.100000001490116…; parsing the float's shortest text
    // "0.1" as a double gives 0.1. If parsing fails, d keeps the widened value.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    double d = f;
    std::from_chars(buffer, result.ptr, d);
    return d;
}

// Integers compare as integers, a real with anything as a real; NaN equals NaN.
bool sameNumber(const Value &a, const Value &b)
{
    using K = Value::Kind;
    auto integral = [](const Value &v) { return v.kind == K::Signed || v.kind == K::Unsigned || v.kind == K::Boolean; };
    // Null equals only Null, so a variable never written differs from any decoded signal.
    if (a.kind == K::Null || b.kind == K::Null)
        return a.kind == b.kind;
    // Booleans count as 0 or 1. Unsigned 5 equals Signed 5, while Signed −1 and Unsigned 2^64−1
    // share their bits but differ in sign, so they are unequal.
    if (integral(a) && integral(b)) {
        auto negative = [](const Value &v) { return v.kind == K::Signed && v.i < 0; };
        auto magnitude = [](const Value &v) {
            return v.kind == K::Signed ? quint64(v.i) : v.kind == K::Boolean ? quint64(v.u != 0) : v.u;
        };
        return negative(a) == negative(b) && magnitude(a) == magnitude(b);
    }
    // Any Real on either side makes both sides doubles.
    const double x = plotValue(a);
    const double y = plotValue(b);
    return x == y || (std::isnan(x) && std::isnan(y));
}

} // namespace

// ---- Setup ----------------------------------------------------------------

Setup setupOf(const ImageCompiler &compiler)
{
    Setup s;
    // Capped at the table's slots so a larger FrameCount cannot index past frames().
    const quint32 count = std::min<quint32>(compiler.parameters().FrameCount, Image::FrameSlots);
    for (quint32 k = 0; k < count; ++k) {
        const FrameSlot &f = compiler.frames()[k];
        if (f.Flags & Image::FlagSend)
            continue;
        ReceiveRule r;
        // The extended flag travels inside Identifier and is split off here.
        r.id = f.Identifier & ~Image::Extended29Bit;
        r.extended = (f.Identifier & Image::Extended29Bit) != 0;
        r.timeOut = f.TimeOut;
        // At most 8 because positions has 8 entries.
        r.dim = std::min<int>(f.Dim, 8);
        r.positions = f.Bytes;
        s.rules.append(r);
    }
    for (const VariableRecord &record : compiler.opcUaServer().Variables) {
        Variable v;
        v.name = record.Name;
        v.type = OpcUa::variableTypeOfCode(record.VarType);
        // A type code with no table entry reads as the unknown type rather than leaving a null
        // type.
        if (!v.type)
            v.type = OpcUa::variableTypeOfCode(OpcUa::UnknownTypeCode);
        v.position = record.Position;
        v.length = v.type->fixedLength ? v.type->length : record.Length;
        // Keeps position + length inside the array, and min keeps the upper bound from going
        // negative. With a 2000-byte array, position 1996 and length 8 gives 4; position 2100
        // gives 0.
        v.length = std::clamp(v.length, 0, Image::DataArraySize - std::min(v.position, Image::DataArraySize));
        s.variables.append(v);
    }
    return s;
}

SetupRead readSetup(const QString &folder)
{
    ImageCompiler compiler;
    // On a failed compile the setup is empty and the error carries the compiler's text.
    if (const std::optional<QString> failure = compileFolderInto(folder, compiler))
        return {std::nullopt, *failure};
    return {setupOf(compiler), {}};
}

// ---- Values ---------------------------------------------------------------

Value readValue(const quint8 *array, const Variable &v, ByteOrder order)
{
    Value out;
    const quint8 *bytes = array + v.position;
    // Length is already clamped by setupOf, so the read stays inside the array.
    const int n = v.length;
    using K = OpcUa::ValueKind;
    switch (v.type->kind) {
    case K::Boolean:
        out.kind = Value::Kind::Boolean;
        // With length 0 the value is false.
        out.u = n > 0 && bytes[0] != 0;
        break;
    case K::Signed:
        out.kind = Value::Kind::Signed;
        // Length 0 would make signExtend shift by −1, so it yields 0 directly.
        out.i = n > 0 ? signExtend(assemble(bytes, n, order), 8 * n) : 0;
        // More than 4 bytes makes the value wide, which valueJson writes as a string.
        out.wide = n > 4;
        break;
    case K::Unsigned:
        out.kind = Value::Kind::Unsigned;
        out.u = assemble(bytes, n, order);
        out.wide = n > 4;
        break;
    case K::Real:
        out.kind = Value::Kind::Real;
        // A 4-byte Real is a Float; any other length is read as a double.
        if (n == 4) {
            out.isFloat = true;
            out.r = std::bit_cast<float>(quint32(assemble(bytes, 4, order)));
        } else {
            out.r = std::bit_cast<double>(assemble(bytes, n, order));
        }
        break;
    case K::Text:
        // Only the String type stops at the first zero byte; other text types keep all n bytes.
        if (v.type->code == OpcUa::variableType(std::string_view("String"))->code) {
            out.kind = Value::Kind::Text;
            const void *zero = std::memchr(bytes, 0, size_t(n));
            out.bytes = QByteArray(reinterpret_cast<const char *>(bytes),
                                   zero ? int(static_cast<const quint8 *>(zero) - bytes) : n);
        } else {
            out.kind = Value::Kind::Bytes;
            out.bytes = QByteArray(reinterpret_cast<const char *>(bytes), n);
        }
        break;
    }
    return out;
}

QString valueText(const Value &value)
{
    switch (value.kind) {
    case Value::Kind::Null: return {};
    case Value::Kind::Boolean: return value.u ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Signed: return QString::number(value.i);
    case Value::Kind::Unsigned: return QString::number(value.u);
    case Value::Kind::Real:
        if (std::isnan(value.r))
            return QStringLiteral("NaN");
        if (std::isinf(value.r))
            return value.r > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        // Printing a Float with a float's digits gives "0.1" rather than "0.10000000149011612".
        return value.isFloat ? shortest(float(value.r)) : shortest(value.r);
    case Value::Kind::Text: return QString::fromLatin1(value.bytes); // 8-bit text, as the device holds it
    case Value::Kind::Bytes: return QString::fromLatin1(value.bytes.toHex());
    }
    return {};
}

QJsonValue valueJson(const Value &value)
{
    switch (value.kind) {
    case Value::Kind::Null: return QJsonValue::Null;
    case Value::Kind::Boolean: return bool(value.u);
    case Value::Kind::Signed:
        // JSON numbers are doubles; values that fit 32 bits are exact, while wide or larger ones
        // become decimal strings so no digit is lost.
        return !value.wide && value.i >= INT32_MIN && value.i <= INT32_MAX ? QJsonValue(double(value.i))
                                                                           : QJsonValue(valueText(value));
    case Value::Kind::Unsigned:
        return !value.wide && value.u <= UINT32_MAX ? QJsonValue(double(value.u)) : QJsonValue(valueText(value));
    case Value::Kind::Real:
        // JSON has no NaN or infinity, so these go out as their text.
        if (!std::isfinite(value.r))
            return valueText(value);
        return value.isFloat ? floatAsDouble(float(value.r)) : value.r;
    case Value::Kind::Text:
    case Value::Kind::Bytes: return valueText(value);
    }
    return QJsonValue::Null;
}

double plotValue(const Value &value)
{
    switch (value.kind) {
    case Value::Kind::Boolean:
    // 64-bit integers beyond 2^53 lose precision here.
    case Value::Kind::Unsigned: return double(value.u);
    case Value::Kind::Signed: return double(value.i);
    case Value::Kind::Real: return value.r;
    default: return std::nan("");
    }
}

Value signalValue(const Dbc::Signal &signal, const quint8 *data, int length)
{
    const int bits = signal.length;
    // Lengths outside 1..64 cannot fit raw, so the result is Null.
    if (bits < 1 || bits > 64)
        return {};
    quint64 raw = 0;
    if (signal.order == Dbc::ByteOrder::Intel) {
        // Bit k of raw is frame bit startBit + k, with bit b at byte b/8, position b%8. Example:
        // startBit 12, length 8 takes byte 1 bits 4–7, then byte 2 bits 0–3.
        for (int k = 0; k < bits; ++k) {
            const int bit = signal.startBit + k;
            if (bit < 0 || bit / 8 >= length)
                return {};
            raw |= quint64((data[bit / 8] >> (bit % 8)) & 1) << k;
        }
    } else {
        // Motorola: from the most significant bit, along the "sawtooth" numbering.
        int bit = signal.startBit;
        for (int k = 0; k < bits; ++k) {
            if (bit < 0 || bit / 8 >= length)
                return {};
            raw = (raw << 1) | ((data[bit / 8] >> (bit % 8)) & 1);
            // After bit 0 of a byte, +15 jumps to bit 7 of the next byte. Example: startBit 7,
            // length 12 reads byte 0 bits 7..0, then byte 1 bits 7..4.
            bit = bit % 8 == 0 ? bit + 15 : bit - 1;
        }
    }
    Value v;
    // Float and Double apply only at exactly 32 and 64 bits; other lengths fall through to
    // integers.
    if (signal.valueType == Dbc::ValueType::Float && bits == 32) {
        v.kind = Value::Kind::Real;
        v.isFloat = true;
        v.r = std::bit_cast<float>(quint32(raw));
    } else if (signal.valueType == Dbc::ValueType::Double && bits == 64) {
        v.kind = Value::Kind::Real;
        v.r = std::bit_cast<double>(raw);
    } else if (signal.isSigned) {
        v.kind = Value::Kind::Signed;
        v.i = signExtend(raw, bits);
    } else {
        v.kind = Value::Kind::Unsigned;
        v.u = raw;
    }
    return v;
}

QString secondsText(qint64 micros)
{
    const QString sign = micros < 0 ? QStringLiteral("-") : QString();
    // The sign is kept apart so that −500 prints as "-0.000500"; dividing −500 would lose it in a
    // zero seconds part.
    const quint64 m = micros < 0 ? quint64(-micros) : quint64(micros);
    return sign + QStringLiteral("%1.%2").arg(m / 1000000).arg(m % 1000000, 6, 10, QLatin1Char('0'));
}

// ---- Replayer ---------------------------------------------------------------

Replayer::Replayer(Setup setup, ByteOrder order, const Dbc::Database *database)
    : m_setup(std::move(setup))
    , m_order(order)
    , m_array(Image::DataArraySize, 0)
    , m_coverageAt(Image::DataArraySize + 1, 0)
{
    // Each key is paired with its rule index. stable_sort keeps rules with equal keys in table
    // order, so take writes them in that order and a later row's bytes win on shared positions.
    for (int r = 0; r < m_setup.rules.size(); ++r)
        m_ruleKeys.push_back({keyOf(m_setup.rules[r].id, m_setup.rules[r].extended), r});
    std::stable_sort(m_ruleKeys.begin(), m_ruleKeys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // −1 in both arrays means the rule's time-out is not running and the rule is not in the heap.
    m_deadline.assign(size_t(m_setup.rules.size()), -1);
    m_heapAt.assign(size_t(m_setup.rules.size()), -1);

    const int variables = int(m_setup.variables.size());
    m_written.assign(size_t(variables), false);
    m_dirty.assign(size_t(variables), false);
    m_disagreements.resize(size_t(variables));
    for (int i = 0; i < variables; ++i) {
        const Variable &v = m_setup.variables[i];
        // Each variable's shadow is its own slice of one buffer, starting at m_shadowAt.
        m_shadowAt.push_back(m_shadow.size());
        m_shadow.resize(m_shadow.size() + size_t(v.length), 0);
        // Counting sort: the count for position p goes to slot p + 1. The prefix sum below then
        // turns slot p into the start of p's range. Example: variable 0 at 10..11 and variable 1
        // at 11..12 give starts 0, 1, 3, 4 for positions 10–13 and covering [0, 0, 1, 1].
        for (int p = v.position; p < v.position + v.length; ++p)
            ++m_coverageAt[size_t(p) + 1];
    }
    for (size_t p = 1; p < m_coverageAt.size(); ++p)
        m_coverageAt[p] += m_coverageAt[p - 1];
    m_covering.resize(size_t(m_coverageAt.back()));
    // One write cursor per position, starting at that position's range start.
    std::vector<int> filled(m_coverageAt.begin(), m_coverageAt.end() - 1);
    for (int i = 0; i < variables; ++i) {
        const Variable &v = m_setup.variables[i];
        for (int p = v.position; p < v.position + v.length; ++p)
            m_covering[size_t(filled[size_t(p)]++)] = i;
    }

    if (database) {
        // A variable named "<Message>.<Signal>", as the import names them.
        for (int i = 0; i < variables; ++i) {
            const QString &name = m_setup.variables[i].name;
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            // A name with no dot or a leading dot names no message.
            if (dot <= 0)
                continue;
            const QStringView message = QStringView(name).left(dot);
            const QStringView signal = QStringView(name).mid(dot + 1);
            for (const Dbc::Message &m : database->messages) {
                if (m.name != message)
                    continue;
                for (const Dbc::Signal &s : m.signalList) {
                    if (s.name != signal)
                        continue;
                    // An id above 11 bits must be extended even without the mark.
                    const bool extended = m.extendedMark || m.id > 0x7FFu;
                    // The check holds a pointer into the database, which is why it must outlive
                    // the replayer.
                    m_checks[keyOf(m.id, extended)].push_back({i, &s});
                    break;
                }
                // Only the first message with a matching name is searched, whether or not it had
                // the signal.
                break;
            }
        }
    }
}

void Replayer::writeRule(int rule, const quint8 *data, int count)
{
    const ReceiveRule &r = m_setup.rules[rule];
    for (int n = 0; n < count; ++n) {
        const quint16 p = r.positions[size_t(n)];
        if (p >= Image::DataArraySize)
            continue; // "None"
        // Null data (a time-out) clears the byte to 0.
        m_array[p] = data ? data[n] : 0;
        for (int k = m_coverageAt[p]; k < m_coverageAt[p + 1u]; ++k) {
            const int v = m_covering[size_t(k)];
            // The dirty flag lists each touched variable only once per step, however many of its
            // bytes were written.
            if (!m_dirty[size_t(v)]) {
                m_dirty[size_t(v)] = true;
                m_dirtyList.push_back(v);
            }
        }
    }
}

void Replayer::publish(qint64 time)
{
    for (int v : m_dirtyList) {
        m_dirty[size_t(v)] = false;
        const Variable &var = m_setup.variables[v];
        quint8 *shadow = m_shadow.data() + m_shadowAt[size_t(v)];
        const quint8 *now = m_array.data() + var.position;
        // The first write counts as a change even if it stores zeros; later writes count only when
        // the bytes differ from the shadow.
        const bool changed = !m_written[size_t(v)] || std::memcmp(shadow, now, size_t(var.length)) != 0;
        if (!changed)
            continue;
        m_written[size_t(v)] = true;
        std::memcpy(shadow, now, size_t(var.length));
        if (m_sink)
            m_sink(time, v);
    }
    // Flags are cleared one by one above, so the next step starts with no variable marked.
    m_dirtyList.clear();
}

inline bool Replayer::before(int a, int b) const
{
    // Ties on deadline fall to the lower rule index, so equal deadlines expire in table order.
    return std::pair(m_deadline[size_t(a)], a) < std::pair(m_deadline[size_t(b)], b);
}

void Replayer::siftUp(size_t at)
{
    // Moves parents down into the hole and updates m_heapAt for each entry it moves, so take can
    // find any rule's place.
    const int rule = m_heap[at];
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (!before(rule, m_heap[parent]))
            break;
        m_heap[at] = m_heap[parent];
        m_heapAt[size_t(m_heap[at])] = int(at);
        at = parent;
    }
    m_heap[at] = rule;
    m_heapAt[size_t(rule)] = int(at);
}

void Replayer::siftDown(size_t at)
{
    const int rule = m_heap[at];
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= m_heap.size())
            break;
        // Takes the earlier of the two children.
        if (child + 1 < m_heap.size() && before(m_heap[child + 1], m_heap[child]))
            ++child;
        if (!before(m_heap[child], rule))
            break;
        m_heap[at] = m_heap[child];
        m_heapAt[size_t(m_heap[at])] = int(at);
        at = child;
    }
    m_heap[at] = rule;
    m_heapAt[size_t(rule)] = int(at);
}

void Replayer::expire(qint64 before)
{
    // Strictly earlier only: with a 100 ms time-out and a last frame at 1,000,000 µs, the deadline
    // is 1,100,000; a frame at 1,100,000 keeps the bytes, while one at 1,100,001 first clears them
    // at 1,100,000.
    while (!m_heap.empty() && m_deadline[size_t(m_heap.front())] < before) {
        const int rule = m_heap.front();
        const qint64 deadline = m_deadline[size_t(rule)];
        m_heap.front() = m_heap.back();
        m_heap.pop_back();
        if (!m_heap.empty())
            siftDown(0);
        m_heapAt[size_t(rule)] = -1;
        m_deadline[size_t(rule)] = -1;
        ++m_counts.timeouts;
        writeRule(rule, nullptr, m_setup.rules[rule].dim);
        // Each expiry publishes at its own deadline, in deadline order, so cleared bytes are
        // stamped at last frame + TimeOut.
        publish(deadline);
    }
}

void Replayer::snapshot()
{
    QList<Value> values;
    for (int v = 0; v < m_setup.variables.size(); ++v)
        values.append(value(v));
    m_stopValues = std::move(values);
}

void Replayer::take(const CanFrame &frame)
{
    if (!m_started) {
        m_started = true;
        // All times are measured from the first frame's stamp.
        m_firstTime = frame.time;
    }
    const qint64 time = std::max(frame.time - m_firstTime, m_lastTime);
    // When the first frame past the stop time arrives, time-outs up to the stop time run and the
    // values are kept before this frame's own effects.
    if (m_stopTime && !m_stopValues && time > *m_stopTime) {
        expire(*m_stopTime);
        snapshot();
    }
    expire(time);
    m_lastTime = time;
    ++m_counts.frames;

    const quint32 key = keyOf(frame.id, frame.extended);
    // A remote frame gets an empty range, so it is counted as not taken.
    auto [first, last] = frame.remote ? std::pair(m_ruleKeys.end(), m_ruleKeys.end())
                                      : std::equal_range(m_ruleKeys.begin(), m_ruleKeys.end(), std::pair(key, 0),
                                                         [](const auto &a, const auto &b) { return a.first < b.first; });
    if (first == last) {
        ++m_notTaken[key];
        return;
    }
    ++m_counts.taken;
    bool isShort = false;
    for (auto it = first; it != last; ++it) {
        const int rule = it->second;
        const ReceiveRule &r = m_setup.rules[rule];
        // The frame counts as short if it is shorter than any of its rules' Dim.
        isShort = isShort || frame.length < r.dim;
        writeRule(rule, frame.data.data(), std::min<int>(r.dim, frame.length));
        if (r.timeOut > 0) {
            // The clock never runs back, so a running deadline only moves later.
            m_deadline[size_t(rule)] = time + qint64(r.timeOut) * 1000;
            if (m_heapAt[size_t(rule)] >= 0) {
                // The deadline only moved later, so only sifting down can be needed.
                siftDown(size_t(m_heapAt[size_t(rule)]));
            } else {
                m_heap.push_back(rule);
                siftUp(m_heap.size() - 1);
            }
        }
    }
    if (isShort)
        ++m_counts.shortFrames;
    // One publish after all rules gives at most one sink call per variable per frame.
    publish(time);
    // Comparison runs after publish, so value() already holds this frame's bytes.
    if (!m_checks.empty())
        compare(frame, time);
}

void Replayer::compare(const CanFrame &frame, qint64 time)
{
    const auto found = m_checks.find(keyOf(frame.id, frame.extended));
    if (found == m_checks.end())
        return;
    for (const Check &c : found->second) {
        if (m_disagreements[size_t(c.variable)])
            continue; // listed once, at its first time
        Value database = signalValue(*c.signal, frame.data.data(), frame.length);
        if (database.kind == Value::Kind::Null)
            continue; // the frame is too short for the database to read the signal
        const Value now = value(c.variable);
        // The database value takes the variable's width so that both print alike.
        database.wide = now.wide; // written as the variable's type is
        if (!sameNumber(now, database))
            m_disagreements[size_t(c.variable)] = Disagreement{c.variable, time, now, database};
    }
}

void Replayer::finish()
{
    if (m_stopTime && !m_stopValues) {
        // Runs only if no frame came after the stop time. A negative stop time is raised to 0,
        // where the replay clock starts.
        expire(std::max(*m_stopTime, qint64(0)));
        snapshot();
    }
}

Value Replayer::value(int variable) const
{
    // A variable never written reads as Null rather than as zeros.
    if (!m_written[size_t(variable)])
        return {};
    return readValue(m_array.data(), m_setup.variables[variable], m_order);
}

QList<Value> Replayer::values() const
{
    // Once a stop-time snapshot exists, it takes the place of the current values.
    if (m_stopValues)
        return *m_stopValues;
    QList<Value> out;
    for (int v = 0; v < m_setup.variables.size(); ++v)
        out.append(value(v));
    return out;
}

Summary Replayer::summary() const
{
    Summary s = m_counts;
    for (const auto &[key, count] : m_notTaken)
        s.notTaken.append({key & ~0x80000000u, (key & 0x80000000u) != 0, count});
    std::sort(s.notTaken.begin(), s.notTaken.end(), [](const NotTaken &a, const NotTaken &b) {
        return std::pair(a.extended, a.id) < std::pair(b.extended, b.id);
    });
    return s;
}

QList<Disagreement> Replayer::disagreements() const
{
    QList<Disagreement> out;
    // The list comes in variable order, not time order.
    for (const std::optional<Disagreement> &d : m_disagreements) {
        if (d)
            out.append(*d);
    }
    return out;
}

ReplayRun replayLog(CanLogReader &reader, Replayer &replayer, const LanguageTable &texts,
                    const std::function<bool(qint64 bytes)> &progress)
{
    ReplayRun run;
    CanFrame frame;
    qint64 nextReport = 0;
    while (reader.next(frame)) {
        replayer.take(frame);
        // The first frame always reports, since nextReport starts at 0; after that a report is due
        // every 1 MiB of input.
        if (progress && reader.bytesRead() >= nextReport) {
            nextReport = reader.bytesRead() + 1024 * 1024;
            if (!progress(reader.bytesRead())) {
                run.cancelled = true;
                // A cancelled run returns before finish, so its summary is left empty.
                return run;
            }
        }
    }
    // A read error takes precedence over the explanation for a log with no frames.
    if (reader.error())
        run.error = *reader.error();
    else if (reader.frames() == 0)
        run.error = noFrameReason(reader, texts);
    // Even with an error, the replayer is finished and its counts are returned.
    replayer.finish();
    run.summary = replayer.summary();
    run.summary.skippedLines = reader.skippedLines();
    run.summary.fdFrames = reader.fdFrames();
    return run;
}

// ---- Timeline -----------------------------------------------------------------

QByteArray timelineCsvHeader()
{
    return QByteArrayLiteral("time,variable,value\n");
}

void appendTimelineCsv(QByteArray &csv, qint64 time, const QString &variable, const Value &value)
{
    csv += secondsText(time).toLatin1();
    csv += ',';
    // The name and the value are quoted as the comma delimiter needs; the time is plain digits.
    csv += delimitedField(variable, u',').toUtf8();
    csv += ',';
    csv += delimitedField(valueText(value), u',').toUtf8();
    csv += '\n';
}

Timeline::Timeline(const Setup &setup)
    : m_setup(setup)
    , m_byVariable(size_t(setup.variables.size()))
{
}

void Timeline::record(qint64 time, int variable, const quint8 *array)
{
    const Variable &v = m_setup.variables[variable];
    // The change index is the position the change is about to take in m_times.
    m_byVariable[size_t(variable)].push_back(int(m_times.size()));
    m_times.push_back(time);
    m_variables.push_back(variable);
    m_offsets.push_back(m_bytes.size());
    // The variable's bytes are copied, so later writes to the array do not alter a recorded
    // change.
    m_bytes.insert(m_bytes.end(), array + v.position, array + v.position + v.length);
}

Value Timeline::value(int change, ByteOrder order) const
{
    // readValue reads at the variable's position: give it the kept bytes placed there.
    Variable here = m_setup.variables[m_variables[size_t(change)]];
    here.position = 0;
    return readValue(m_bytes.data() + m_offsets[size_t(change)], here, order);
}

int Timeline::changeAt(int variable, qint64 time) const
{
    const std::vector<int> &changes = m_byVariable[size_t(variable)];
    // Upper_bound finds the first change after `time`, and the one before it is the answer.
    // Example: times 0, 5, 9 and time 5 give the change at 5; time −1 gives −1. This relies on a
    // variable's changes being recorded in time order.
    const auto after = std::upper_bound(changes.begin(), changes.end(), time,
                                        [this](qint64 t, int change) { return t < m_times[size_t(change)]; });
    return after == changes.begin() ? -1 : *(after - 1);
}

std::optional<QByteArray> Timeline::csv(ByteOrder order, qint64 maxBytes) const
{
    QByteArray out = timelineCsvHeader();
    for (int k = 0; k < changeCount(); ++k) {
        appendTimelineCsv(out, m_times[size_t(k)], m_setup.variables[m_variables[size_t(k)]].name, value(k, order));
        // The size is checked after each line, so the loop stops as soon as the limit is passed
        // instead of building the whole text.
        if (out.size() > maxBytes)
            return std::nullopt;
    }
    return out;
}

} // namespace Replay
