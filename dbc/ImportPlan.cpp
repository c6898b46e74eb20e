/*
 * Turns the messages of a read CAN database into new rows of a receive frame table, a send frame
 * table and a variable table. A Selection parsed from text, together with an optional node name,
 * goes through pickMessages, which pairs message indices with a table and lists the items that
 * named nothing. planImport counts what the three tables already hold, checks each pick, gives its
 * bytes free data array positions and its whole-byte signals variables, and collects a Plan of
 * frames, variables and reasons for what was skipped. applyPlan then writes that plan after the
 * last saved row of each table. The two calls must see the same tables, because applyPlan recounts
 * the saved rows and writes the positions the plan chose.
 */
#include "dbc/ImportPlan.h"

#include "common/NumberText.h"
#include "compiler/ImageCompiler.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "language/LanguageTable.h"

#include <QSet>

#include <array>
#include <cmath>

namespace DbcImport {

// Case and surrounding blanks are ignored for "all" and "none"; any other text is a
// comma-separated list of names or identifiers.
std::optional<Selection> Selection::parse(const QString &text)
{
    Selection s;
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        s.kind = Selection::Kind::All;
        return s;
    }
    // "none" returns the selection with its default kind and no items.
    if (t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return s;
    s.kind = Selection::Kind::List;
    for (const QString &item : t.split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        // An empty item rejects the whole text: "a,,b", a trailing comma and empty text (which
        // splits into one empty item) all give nothing.
        if (name.isEmpty())
            return std::nullopt;
        s.items.append(name);
    }
    return s;
}

namespace {

// A list item as an identifier: decimal or 0x hexadecimal.
std::optional<quint32> identifierOf(const QString &item)
{
    bool ok = false;
    qulonglong v = 0;
    // "0x" with no digits fails to convert, and so does a name that starts with a digit such as
    // "2017_5", so both are matched by name instead.
    if (item.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = item.mid(2).toULongLong(&ok, 16);
    else if (!item.isEmpty() && item[0].isDigit())
        v = item.toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(v);
}

bool matches(const Dbc::Message &m, const QString &item)
{
    // Comparing both identifiers lets "0x80000123" match a message written with bit 31 set, while
    // "0x123" matches it by its low 29 bits.
    if (const std::optional<quint32> id = identifierOf(item))
        return m.id == *id || m.writtenId == *id;
    return m.name == item;
}

} // namespace

// Items of both selections are matched against every message, so one item can pick several
// messages, and an item naming no message is reported once even if it appears in both lists.
Picks pickMessages(const Dbc::Database &db, const Selection &receive, const Selection &send, const QString &node)
{
    Picks result;
    // With kind All every message starts picked for that table; list items can then only add
    // picks.
    QList<bool> receiveOf(db.messages.size(), receive.kind == Selection::Kind::All);
    QList<bool> sendOf(db.messages.size(), send.kind == Selection::Kind::All);
    // The pseudo-message that holds signals of no message is no frame: only naming it picks it.
    for (qsizetype i = 0; i < db.messages.size(); ++i) {
        if (db.messages[i].name == QLatin1String(Dbc::IndependentSignals))
            receiveOf[i] = sendOf[i] = false;
    }

    for (const auto &[selection, chosen] : {std::pair{&receive, &receiveOf}, std::pair{&send, &sendOf}}) {
        for (const QString &item : selection->items) {
            bool found = false;
            for (qsizetype i = 0; i < db.messages.size(); ++i) {
                if (matches(db.messages[i], item)) {
                    (*chosen)[i] = true;
                    found = true;
                }
            }
            if (!found && !result.unmatched.contains(item))
                result.unmatched.append(item);
        }
    }

    if (!node.isEmpty()) {
        for (qsizetype i = 0; i < db.messages.size(); ++i) {
            const Dbc::Message &m = db.messages[i];
            if (m.name == QLatin1String(Dbc::IndependentSignals))
                continue;
            // A message the node sends is picked for sending only; its receivers are not checked,
            // so it is never also picked for receiving by the node.
            if (m.sender == node || m.transmitters.contains(node)) {
                sendOf[i] = true;
                continue;
            }
            for (const Dbc::Signal &s : m.signalList) {
                if (s.receivers.contains(node)) {
                    receiveOf[i] = true;
                    break;
                }
            }
        }
    }

    // Picks come out in message order, with the receive pick before the send pick when a message
    // has both.
    for (qsizetype i = 0; i < db.messages.size(); ++i) {
        if (receiveOf[i])
            result.picks.append({int(i), Table::Receive});
        if (sendOf[i])
            result.picks.append({int(i), Table::Send});
    }
    return result;
}

namespace {

using Can::Column;

constexpr int ArraySize = Image::DataArraySize;

// What the tables hold before the import.
struct Room
{
    // One flag per data array position; a position is set once any frame byte or variable already
    // uses it.
    std::array<bool, ArraySize> used{};
    int receiveRows = 0;
    int sendRows = 0;
    int variableRows = 0;
    QSet<QString> names;
    // Identifiers are keyed with the extended flag, so a standard 0x100 and an extended 0x100 are
    // different entries.
    QSet<QPair<quint32, bool>> receiveIds;
    QSet<QPair<quint32, bool>> sendIds;

    void take(qint64 position)
    {
        // Positions outside the array, such as a variable that runs past the end, are ignored
        // rather than rejected.
        if (position >= 0 && position < ArraySize)
            used[size_t(position)] = true;
    }

    // The first of `count` consecutive free positions, or -1.
    int firstFit(int count) const
    {
        // run counts free positions ending at p; with used = T,F,F,T,F,F,F and count 3, the run
        // reaches 3 at p = 6 and the result is 4.
        int run = 0;
        for (int p = 0; p < ArraySize; ++p) {
            run = used[size_t(p)] ? 0 : run + 1;
            if (run == count)
                return p - count + 1;
        }
        return -1;
    }
};

// Records each saved row's identifier and marks every position its byte columns name; a row whose
// identifier text does not parse adds no identifier.
void readFrames(const RuleTable &table, const FrameTable &kind, int &rows, QSet<QPair<quint32, bool>> &ids, Room &room)
{
    rows = savedRowCount(table, kind.format);
    for (int row = 1; row <= rows; ++row) {
        const std::optional<qint32> id = parseNumberText(table.text(row, Column::CobId));
        const bool extended = trimBlanks(table.text(row, Column::Type)) == QLatin1String(Can::Type29Bit);
        if (id)
            ids.insert({quint32(*id), extended});
        const qint32 dim = numberText(table.text(row, Column::Dimension), Can::MaxDimension);
        // A dimension outside 1..MaxDimension makes every byte column count, so no listed position
        // is left free by a bad dimension.
        const int bytes = dim >= 1 && dim <= Can::MaxDimension ? dim : Can::MaxDimension;
        for (int k = 0; k < bytes; ++k) {
            if (const std::optional<qint32> p = parseNumberText(table.text(row, kind.firstByte + k)))
                room.take(*p);
        }
    }
}

Room roomOf(const RuleTable &receive, const RuleTable &send, const RuleTable &variables)
{
    Room room;
    readFrames(receive, receiveFrames(), room.receiveRows, room.receiveIds, room);
    readFrames(send, sendFrames(), room.sendRows, room.sendIds, room);
    room.variableRows = savedRowCount(variables, OpcUa::format());
    for (int row = 1; row <= room.variableRows; ++row) {
        room.names.insert(variables.text(row, OpcUa::Name));
        const std::optional<qint32> p = parseNumberText(variables.text(row, OpcUa::Position));
        if (!p)
            continue;
        // A missing or unreadable length counts as 1 byte, and a length is clamped to the array
        // size.
        const qint32 length = qBound(1, numberText(variables.text(row, OpcUa::Length), 1), ArraySize);
        for (qint64 k = 0; k < length; ++k)
            room.take(qint64(*p) + k);
    }
    return room;
}

// The OPC UA type of a whole-byte signal, or nothing when its value type does not fit its length.
std::optional<QString> typeOf(const Dbc::Signal &s)
{
    using Dbc::ValueType;
    using OpcUa::ValueKind;
    // Float needs exactly 32 bits and Double exactly 64; any other length gives nothing, which
    // wholeBytesOf reports as FloatLength.
    if ((s.valueType == ValueType::Float && s.length != 32) || (s.valueType == ValueType::Double && s.length != 64))
        return std::nullopt;
    const bool real = s.valueType == ValueType::Float || s.valueType == ValueType::Double;
    // A byte whose values are 0 and 1 alone is a flag.
    const bool flag = !real && !s.isSigned && s.length == 8 && s.minimum == 0 && s.maximum == 1 && s.factor == 1 && s.offset == 0;
    // A real type wins over the flag test, and the flag test only applies to unsigned 8-bit
    // signals.
    const ValueKind kind = real ? ValueKind::Real : flag ? ValueKind::Boolean : s.isSigned ? ValueKind::Signed : ValueKind::Unsigned;
    // The byte count is length / 8; when no variable type exists for that kind and size, the
    // result is nothing.
    const OpcUa::VariableType *type = OpcUa::variableTypeOf(kind, s.length / 8);
    return type ? std::optional<QString>(QString::fromLatin1(type->name)) : std::nullopt;
}

// A signal that becomes a variable: its first frame byte, its byte count, its type.
struct WholeBytes
{
    int first = 0;
    int count = 0;
    QString type;
};

// Fills `out` and returns nothing when the signal fits; otherwise returns the first reason that
// fails, in the order multiplexed, size or alignment, message end, type.
std::optional<Reason> wholeBytesOf(const Dbc::Signal &s, int dlc, WholeBytes &out)
{
    if (s.multiplexed)
        return Reason::MultiplexedSignal;
    const bool sizeOk = s.length == 8 || s.length == 16 || s.length == 32 || s.length == 64;
    // An Intel signal starts at its least significant bit, so it must begin at bit 0 of a byte; a
    // Motorola signal starts at its most significant bit, so it must begin at bit 7.
    const int bitInByte = s.order == Dbc::ByteOrder::Intel ? 0 : 7;
    if (!sizeOk || s.startBit % 8 != bitInByte)
        return Reason::NotWholeBytes;
    // Intel, start 8, length 16 gives first 1 and count 2; Motorola, start 7, length 16 gives
    // first 0 and count 2, with byte 0 the most significant.
    out.first = s.startBit / 8;
    out.count = s.length / 8;
    if (out.first + out.count > dlc)
        return Reason::PastMessageEnd;
    const std::optional<QString> type = typeOf(s);
    if (!type)
        return Reason::FloatLength;
    out.type = *type;
    return std::nullopt;
}

QString decimalText(double v)
{
    // Fifteen significant digits print 0.1 as "0.1" rather than with binary rounding noise.
    return QString::number(v, 'g', 15);
}

// What the raw value means, for the variable's mnemonic: "×10 −1000 Wh/km"
// reads value = raw × 10 − 1000, in Wh/km.
QString mnemonicOf(const Dbc::Signal &s)
{
    // Factor 1, offset 0 and no unit give an empty text; a factor of -0.5 prints as "×−0.5" with a
    // true minus sign.
    QStringList parts;
    if (s.factor != 1)
        parts.append(QStringLiteral("\u00D7") + decimalText(s.factor).replace(QLatin1Char('-'), QChar(0x2212)));
    if (s.offset != 0)
        parts.append((s.offset < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + decimalText(std::abs(s.offset)));
    if (!s.unit.isEmpty())
        parts.append(s.unit);
    return parts.join(QLatin1Char(' '));
}

// `name` cut to the limit and made unique among `taken`.
QString uniqueName(const QString &name, const QSet<QString> &taken)
{
    // With "Speed" taken the result is "Speed~2", then "Speed~3"; the suffix replaces the end of
    // the name so the result never exceeds MaxNameLength.
    QString candidate = name.left(MaxNameLength);
    for (int n = 2; taken.contains(candidate); ++n) {
        const QString suffix = QStringLiteral("~%1").arg(n);
        candidate = name.left(MaxNameLength - suffix.size()) + suffix;
    }
    return candidate;
}

// Uses the message's GenMsgCycleTime or the definition's default; a value that does not parse or
// lies outside 1..MaxTime gives nothing, and "100.7" gives 100.
std::optional<int> cycleTimeOf(const Dbc::Database &db, const Dbc::Message &m)
{
    const std::optional<QString> text = db.messageAttribute(m, QStringLiteral("GenMsgCycleTime"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = text->toDouble(&ok);
    if (!ok || v < 1 || v > Can::MaxTime)
        return std::nullopt;
    return int(v);
}

} // namespace

// Works through the picks in order and updates the room after each planned frame, so later picks
// see the positions, rows, identifiers and names taken by earlier ones.
Plan planImport(const Dbc::Database &db, const Picks &picks, ArrayOrder order, const RuleTable &receive,
                const RuleTable &send, const RuleTable &variables)
{
    Plan plan;
    Room room = roomOf(receive, send, variables);
    for (const QString &item : picks.unmatched)
        plan.skipped.append({item, QString(), Reason::NotInDatabase});
    const QString variableAttribute = QLatin1String(VariableAttribute);
    // When the file defines this signal attribute, only signals with a non-empty value for it
    // become variables, named by that value; the others are left out without a skip entry.
    const bool namesVariables = db.definesSignalAttribute(variableAttribute);

    for (const Pick &pick : picks.picks) {
        const Dbc::Message &m = db.messages[pick.message];
        const auto skipMessage = [&](Reason r) { plan.skipped.append({m.name, QString(), r}); };

        // An identifier above the 11-bit limit is treated as extended even without bit 31.
        const bool extended = m.extendedMark || m.id > quint32(Can::MaxCobId11);
        // Bit 31 only marks an extended identifier; any other bit past 29 is too much.
        if ((m.writtenId & 0x7FFFFFFFu) > quint32(Can::MaxCobId29)) {
            skipMessage(Reason::IdentifierTooLarge);
            continue;
        }
        if (m.length == 0) {
            skipMessage(Reason::NoDataBytes);
            continue;
        }
        if (m.length > Can::MaxDimension) {
            skipMessage(Reason::LongerThan8);
            continue;
        }
        // Only the table the pick goes to is checked, so one message can be planned for both
        // receiving and sending.
        QSet<QPair<quint32, bool>> &ids = pick.table == Table::Receive ? room.receiveIds : room.sendIds;
        if (ids.contains({m.id, extended})) {
            skipMessage(Reason::SameIdentifier);
            continue;
        }

        // The signals that become variables, and why the others do not.
        QList<std::pair<const Dbc::Signal *, WholeBytes>> taken;
        QList<Skipped> signalSkips;
        // Frame bytes already claimed by an earlier signal of this message.
        std::array<bool, 8> covered{};
        for (const Dbc::Signal &s : m.signalList) {
            if (namesVariables && s.attributes.value(variableAttribute).isEmpty())
                continue;
            WholeBytes w;
            std::optional<Reason> why = wholeBytesOf(s, m.length, w);
            if (!why) {
                // An overlap with any earlier accepted signal rejects this one, so among
                // overlapping signals the first in the signal list wins.
                for (int k = w.first; k < w.first + w.count; ++k)
                    why = covered[size_t(k)] ? std::optional(Reason::SharedBytes) : why;
            }
            if (why) {
                signalSkips.append({m.name, s.name, *why});
                continue;
            }
            for (int k = w.first; k < w.first + w.count; ++k)
                covered[size_t(k)] = true;
            taken.append({&s, w});
        }

        int &rows = pick.table == Table::Receive ? room.receiveRows : room.sendRows;
        // These checks come after the signals are sorted because the variable table check needs
        // the number of accepted signals.
        if (rows >= Can::Rows) {
            skipMessage(pick.table == Table::Receive ? Reason::ReceiveTableFull : Reason::SendTableFull);
            continue;
        }
        if (room.variableRows + taken.size() > OpcUa::Rows) {
            skipMessage(Reason::VariableTableFull);
            continue;
        }
        // The frame gets one run of consecutive free positions, one per data byte.
        const int base = room.firstFit(m.length);
        if (base < 0) {
            skipMessage(Reason::ArrayFull);
            continue;
        }

        PlannedFrame f;
        f.table = pick.table;
        f.message = pick.message;
        f.id = m.id;
        f.extended = extended;
        f.dlc = m.length;
        f.name = m.name;
        // A send frame with no usable cycle time gets 0, which applyPlan writes as sending on
        // change.
        if (pick.table == Table::Send)
            f.cycleTime = cycleTimeOf(db, m).value_or(0);
        for (int k = 0; k < m.length; ++k)
            f.positions.append(base + k);

        // Within each signal's bytes the positions are reordered: with Motorola bytes 0..1, Little
        // order and base 10, the least significant byte 1 goes to 10 and byte 0 to 11; Intel with
        // Little order keeps positions in frame order.
        for (const auto &[s, w] : std::as_const(taken)) {
            // Significance i (0 the least) of the value: its frame byte and its position.
            for (int i = 0; i < w.count; ++i) {
                const int frameByte = s->order == Dbc::ByteOrder::Intel ? w.first + i : w.first + w.count - 1 - i;
                const int offset = order == ArrayOrder::Little ? w.first + i : w.first + w.count - 1 - i;
                f.positions[frameByte] = base + offset;
            }
            PlannedVariable v;
            // The default name is "Message.Signal"; adding each name to the room keeps later
            // variables of this plan unique as well.
            v.name = uniqueName(namesVariables ? s->attributes.value(variableAttribute) : m.name + QLatin1Char('.') + s->name,
                                room.names);
            room.names.insert(v.name);
            v.type = w.type;
            v.position = base + w.first;
            v.length = w.count;
            v.readWrite = pick.table == Table::Send;
            v.mnemonic = mnemonicOf(*s);
            plan.variables.append(v);
        }

        // The room is only updated after every check passed, so a skipped message takes nothing.
        for (int k = 0; k < m.length; ++k)
            room.take(base + k);
        ++rows;
        room.variableRows += int(taken.size());
        ids.insert({m.id, extended});
        plan.frames.append(f);
        // Signal skips are kept only for planned frames; a skipped message records just its own
        // reason.
        plan.skipped += signalSkips;
    }
    return plan;
}

// New rows follow the saved rows of each table, in plan order; a row that is not a data row is
// passed over.
void applyPlan(const Plan &plan, RuleTable &receive, RuleTable &send, RuleTable &variables)
{
    int receiveRow = savedRowCount(receive, receiveFrames().format);
    int sendRow = savedRowCount(send, sendFrames().format);
    int variableRow = savedRowCount(variables, OpcUa::format());

    for (const PlannedFrame &f : plan.frames) {
        const bool isReceive = f.table == Table::Receive;
        RuleTable &table = isReceive ? receive : send;
        const FrameTable &kind = isReceive ? receiveFrames() : sendFrames();
        const int row = isReceive ? ++receiveRow : ++sendRow;
        if (!table.isDataRow(row))
            continue; // the plan never goes past the last row
        table.setText(row, Column::Enable, QStringLiteral("Y"));
        // Identifier 291 is written as "0x123".
        table.setText(row, Column::CobId, QStringLiteral("0x") + QString::number(f.id, 16).toUpper());
        table.setText(row, Column::Type, QString::fromLatin1(f.extended ? Can::Type29Bit : Can::Type11Bit));
        table.setText(row, Column::Dimension, QString::number(f.dlc));
        // Byte columns past the frame's length get the NoByte mark.
        for (int k = 0; k < Can::MaxDimension; ++k) {
            table.setText(row, kind.firstByte + k,
                          k < f.positions.size() ? QString::number(f.positions[k]) : QString::fromLatin1(Can::NoByte));
        }
        if (isReceive) {
            table.setText(row, Can::Receive::TimeOut, QStringLiteral("0"));
            table.setText(row, Can::Receive::Mnemonic, f.name);
        } else {
            // A positive cycle time sends on the timer with that time; otherwise the frame is sent
            // on change with time 0.
            const bool onTimer = f.cycleTime > 0;
            table.setText(row, Can::Send::OnChange, QString::fromLatin1(onTimer ? "N" : "Y"));
            table.setText(row, Can::Send::OnCMD, QStringLiteral("N"));
            table.setText(row, Can::Send::OnTimer, QString::fromLatin1(onTimer ? "Y" : "N"));
            table.setText(row, Can::Send::Time, QString::number(f.cycleTime));
            table.setText(row, Can::Send::Mnemonic, f.name);
        }
    }

    for (const PlannedVariable &v : plan.variables) {
        const int row = ++variableRow;
        if (!variables.isDataRow(row))
            continue;
        variables.setChecked(row, OpcUa::Enable, true);
        variables.setText(row, OpcUa::Type, v.type);
        variables.setText(row, OpcUa::Position, QString::number(v.position));
        variables.setText(row, OpcUa::ReadWrite, QString::fromLatin1(v.readWrite ? "Read/Write" : "Read Only"));
        setVariableLength(variables, row);
        variables.setText(row, OpcUa::Length, QString::number(v.length));
        variables.setText(row, OpcUa::Name, v.name);
        variables.setText(row, OpcUa::Mnemonic, v.mnemonic);
    }
}

// The Reason's integer value is used directly as the index into the language table.
QString reasonText(Reason reason, const LanguageTable &texts)
{
    return texts.text(int(reason));
}

} // namespace DbcImport
