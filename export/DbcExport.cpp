/*
 * Builds the text of a CAN database (DBC) file from the taken frame and variable rows. messagesOf
 * turns the receive frames, then the send frames, into one message per distinct identifier and
 * lists the rest as left out. carriersOf indexes which message carries each data-array position,
 * and describe uses that index to make each variable a signal of every message whose bytes hold it
 * in Intel or Motorola order, marking those bytes in Message::covered. exportDbc must run describe
 * over all variables before it fills the remaining mapped bytes with raw byte signals, because the
 * raw pass reads covered; it then writes the sections.
 */
#include "export/DbcExport.h"

#include "compiler/ImageCompiler.h"
#include "model/CanFrames.h"
#include "model/VariableTypes.h"


#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <vector>

namespace DbcExport {

namespace {

using DataMap::FrameRow;
using DataMap::VariableRow;
using Export::LeftOut;
using Export::Table;

// One SG_ line of a message; for Motorola, firstByte is the byte holding the value's most
// significant byte.
struct Signal
{
    QString name;
    int firstByte = 0; // the frame byte of the first bit the signal starts at
    int bytes = 1;
    bool motorola = false;
    const OpcUa::VariableType *type = nullptr; // nullptr: a raw byte
    QString variable;
};

// frame points into the TakenRows given to messagesOf, so those rows must outlive the message
// list.
struct Message
{
    const FrameRow *frame = nullptr;
    bool send = false;
    quint32 writtenId = 0;
    QString name;
    QList<Signal> signalList;
    // One flag per frame byte, set by describe for the bytes a variable signal takes; later
    // variables overlapping them are refused, and exportDbc gives raw signals only to uncovered
    // bytes.
    std::array<bool, 8> covered{};
    // Signal names taken so far in this message, so Export::takeUnique keeps them distinct per
    // message.
    QSet<QString> signalNames;

    int dim() const { return frame->dim; }
    quint16 byte(int k) const { return frame->bytes[size_t(k)]; }
};

QByteArray quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// The file's text, appended to in UTF-8.
struct Text
{
    QByteArray bytes;

    Text &operator<<(const char *text)
    {
        bytes.append(text);
        return *this;
    }
    Text &operator<<(char c)
    {
        bytes.append(c);
        return *this;
    }
    Text &operator<<(const QByteArray &text)
    {
        bytes.append(text);
        return *this;
    }
    Text &operator<<(const QString &text)
    {
        bytes.append(text.toUtf8());
        return *this;
    }
    // A char argument picks the exact non-template char overload and appends a character, not its
    // number.
    template<typename Number>
        requires std::is_integral_v<Number>
    Text &operator<<(Number n)
    {
        bytes.append(QByteArray::number(n));
        return *this;
    }
};

QString hexId(quint32 id)
{
    // Upper-case hexadecimal without prefix: 0x1a3 gives "1A3".
    return QString::number(id, 16).toUpper();
}

// The frames as messages, in table order (receive, then send); the rest left out.
QList<Message> messagesOf(const DataMap::TakenRows &rows, QList<LeftOut> &leftOut)
{
    QList<Message> messages;
    QSet<QString> names;
    // Keyed by the identifier with its Extended29Bit flag, so an 11-bit and a 29-bit frame with
    // the same number are different messages.
    QHash<quint32, std::pair<Table, int>> firstRow;
    for (const bool send : {false, true}) {
        const Table table = send ? Table::Send : Table::Receive;
        for (const FrameRow &f : send ? rows.send : rows.receive) {
            const bool extended = (f.identifier & Image::Extended29Bit) != 0;
            const quint32 id = f.identifier & ~Image::Extended29Bit;
            const auto leave = [&](int reason, QString argument = {}) {
                leftOut.append({table, f.row, f.mnemonic, reason, argument});
            };
            // The range depends on the width the flag selects.
            if (id > quint32(extended ? Can::MaxCobId29 : Can::MaxCobId11)) {
                leave(BadIdentifier);
                continue;
            }
            if (f.dim < 1 || f.dim > Can::MaxDimension) {
                leave(BadDimension);
                continue;
            }
            // A database holds one message per identifier.
            if (const auto first = firstRow.constFind(f.identifier); first != firstRow.cend()) {
                leave(first->first == Table::Receive ? SameAsReceiveFrame : SameAsSendFrame, QString::number(first->second));
                continue;
            }
            firstRow.insert(f.identifier, {table, f.row});
            Message m;
            m.frame = &f;
            m.send = send;
            // The identifier is written with its flag bit, as the table holds it.
            m.writtenId = f.identifier;
            // For example, a send frame with identifier 0x1A3 and an unusable mnemonic falls back
            // to "TX_1A3".
            const QString fallback = QStringLiteral("%1_%2").arg(QLatin1String(send ? "TX" : "RX"), hexId(id));
            // Message names are made unique across all messages, receive and send together.
            m.name = Export::takeUnique(Export::identifierOf(f.mnemonic, fallback), names);
            messages.append(m);
        }
    }
    return messages;
}

// Where the frame holds the variable's bytes as one signal: its first frame
// byte and whether it is Motorola; nothing when it does not.
std::optional<std::pair<int, bool>> placementIn(const Message &m, const VariableRow &v, ArrayOrder order)
{
    const int n = v.length;
    // The array position of the value's byte of significance i (0 the least).
    const auto position = [&](int i) { return order == ArrayOrder::Little ? v.position + i : v.position + n - 1 - i; };
    // Intel is tried first and the lowest first byte wins. For position 10, length 2, Little
    // order: Intel fits where frame bytes [first, first+1] map to 10, 11; Motorola where they map
    // to 11, 10.
    for (const bool motorola : {false, true}) {
        // A single byte reads the same in both orders, so only Intel is tried.
        if (motorola && n == 1)
            break;
        for (int first = 0; first + n <= m.dim(); ++first) {
            bool fits = true;
            for (int i = 0; i < n && fits; ++i) {
                const int frameByte = motorola ? first + n - 1 - i : first + i;
                fits = m.byte(frameByte) == position(i);
            }
            if (fits)
                return std::pair{first, motorola};
        }
    }
    return std::nullopt;
}

// Which of the variable's positions frame `m` carries.
QList<bool> carriedBy(const Message &m, const VariableRow &v)
{
    QList<bool> carried(v.length, false);
    for (int k = 0; k < m.dim(); ++k) {
        const int offset = int(m.byte(k)) - v.position;
        // Unmapped frame bytes carry nothing.
        if (m.byte(k) != Image::Unmapped && offset >= 0 && offset < v.length)
            carried[offset] = true;
    }
    return carried;
}

// Which message carries which position of the data array: (position, message)
// pairs, sorted, each once. Only the positions some frame carries are listed.
using Carriers = std::vector<std::pair<quint16, int>>;

Carriers carriersOf(const QList<Message> &messages)
{
    Carriers carriers;
    for (int i = 0; i < messages.size(); ++i) {
        for (int k = 0; k < messages[i].dim(); ++k) {
            const quint16 p = messages[i].byte(k);
            // Frame bytes outside the data array are not carriers.
            if (p < Image::DataArraySize)
                carriers.emplace_back(p, i);
        }
    }
    // Sorting enables the lower_bound lookup in describe; unique drops a repeated pair when a
    // frame maps the same position twice.
    std::sort(carriers.begin(), carriers.end());
    carriers.erase(std::unique(carriers.begin(), carriers.end()), carriers.end());
    return carriers;
}

// Adds the variable as a signal of every message that carries it whole; the reason when none does.
std::optional<Reason> describe(const VariableRow &v, QList<Message> &messages, const Carriers &carriers, ArrayOrder order)
{
    // A variable outside the data array gives no signal and no reason.
    if (v.length < 1 || v.position < 0 || v.position + v.length > Image::DataArraySize)
        return std::nullopt;
    QList<int> candidates;
    // The search starts at the first pair for the variable's first position; the loop collects
    // every message carrying any of its positions.
    const auto first = std::lower_bound(carriers.begin(), carriers.end(), std::pair<quint16, int>(quint16(v.position), 0));
    for (auto it = first; it != carriers.end() && it->first < v.position + v.length; ++it)
        candidates.append(it->second);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // Across all candidate messages, which of the variable's positions any frame carries.
    QList<bool> onBus(v.length, false);
    bool allInOne = false;
    bool shared = false;
    QList<std::pair<Message *, std::pair<int, bool>>> places;
    for (const int index : std::as_const(candidates)) {
        Message &m = messages[index];
        const QList<bool> carried = carriedBy(m, v);
        for (int i = 0; i < v.length; ++i)
            onBus[i] = onBus[i] || carried[i];
        if (const auto place = placementIn(m, v, order)) {
            const auto [first, motorola] = *place;
            // Bytes already covered by an earlier variable, in table order, block this placement;
            // that variable keeps them.
            if (std::any_of(m.covered.begin() + first, m.covered.begin() + first + v.length, [](bool c) { return c; }))
                shared = true;
            else
                places.append({&m, *place});
        } else if (!carried.contains(false)) {
            allInOne = true;
        }
    }
    if (!onBus.contains(true))
        return std::nullopt; // a variable of the server alone: nothing of it is on the bus
    const OpcUa::VariableType *type = OpcUa::variableTypeOfCode(v.typeCode);
    // A signal needs a known, non-text type whose length matches the row's.
    if (!type || type->kind == OpcUa::ValueKind::Text || type->length != v.length)
        return NoSignalForm;
    // The reason is chosen in this order: overlap with another signal, whole but out of order,
    // some position on no frame, else every position is carried but by no single frame.
    if (places.isEmpty())
        return shared ? SharedBytes : allInOne ? NotInOrder : onBus.contains(false) ? PartlyOnBus : SpreadOverFrames;
    for (const auto &[m, place] : std::as_const(places)) {
        const auto [first, motorola] = place;
        Signal s;
        // Falls back to Var and the row number, made unique within this message.
        s.name = Export::takeUnique(Export::identifierOf(v.name, QStringLiteral("Var%1").arg(v.row)), m->signalNames);
        s.firstByte = first;
        s.bytes = v.length;
        s.motorola = motorola;
        s.type = type;
        s.variable = v.name;
        // Covered only now, after all candidates were checked, so a variable's own placements
        // never block each other.
        std::fill(m->covered.begin() + first, m->covered.begin() + first + v.length, true);
        m->signalList.append(s);
    }
    return std::nullopt;
}

// Sign, range and value type of a signal of `type`; a raw byte without one.
struct ValueForm
{
    bool isSigned = false;
    QByteArray minimum = "0";
    QByteArray maximum = "0";
    int valueType = 0; // SIG_VALTYPE_: 1 float, 2 double
};

// Signed 16 bits gives -32768..32767 and unsigned 32 bits 0..4294967295; 64 bits use
// numeric_limits because shifting by 64 would be undefined. Reals keep the range 0|0 and get value
// type 1 for 32 bits, else 2. A raw byte is unsigned 0..255.
ValueForm valueFormOfType(const OpcUa::VariableType *type)
{
    ValueForm f;
    if (!type) {
        f.maximum = "255";
        return f;
    }
    const int bits = type->length * 8;
    switch (type->kind) {
    case OpcUa::ValueKind::Boolean:
        f.maximum = "1";
        break;
    case OpcUa::ValueKind::Signed:
        f.isSigned = true;
        f.minimum = bits == 64 ? QByteArray::number(std::numeric_limits<qint64>::min()) : QByteArray::number(-(qint64(1) << (bits - 1)));
        f.maximum = bits == 64 ? QByteArray::number(std::numeric_limits<qint64>::max()) : QByteArray::number((qint64(1) << (bits - 1)) - 1);
        break;
    case OpcUa::ValueKind::Unsigned:
        f.maximum = bits == 64 ? QByteArray::number(std::numeric_limits<quint64>::max()) : QByteArray::number((quint64(1) << bits) - 1);
        break;
    case OpcUa::ValueKind::Real:
        f.isSigned = true;
        f.valueType = bits == 32 ? 1 : 2;
        break;
    case OpcUa::ValueKind::Text:
        break;
    }
    return f;
}

const ValueForm &valueFormOf(const Signal &s)
{
    // Built once: one form per entry of OpcUa::VariableTypes, plus a last one for raw bytes.
    static const auto forms = [] {
        std::array<ValueForm, OpcUa::VariableTypes.size() + 1> all;
        for (size_t i = 0; i < OpcUa::VariableTypes.size(); ++i)
            all[i] = valueFormOfType(&OpcUa::VariableTypes[i]);
        all.back() = valueFormOfType(nullptr);
        return all;
    }();
    // The index is the pointer's offset into OpcUa::VariableTypes, so s.type must point into that
    // array.
    return s.type ? forms[size_t(s.type - OpcUa::VariableTypes.data())] : forms.back();
}

} // namespace

bool isNodeName(const QString &name)
{
    // A usable node name is non-empty, is not the bus node, does not start with a digit and is
    // left unchanged by Export::identifierOf.
    return !name.isEmpty() && name != QLatin1String(BusNode) && !name[0].isDigit()
           && Export::identifierOf(name, {}) == name;
}

Result exportDbc(const DataMap::TakenRows &rows, const Options &options)
{
    Result result;
    QList<Message> messages = messagesOf(rows, result.leftOut);
    const Carriers carriers = carriersOf(messages);
    for (const VariableRow &v : rows.variables) {
        if (const std::optional<Reason> why = describe(v, messages, carriers, options.order))
            result.leftOut.append({Table::Variables, v.row, v.name, *why, {}});
    }
    // Variables first in table order, raw bytes after; then by where they start.
    for (Message &m : messages) {
        for (int k = 0; k < m.dim(); ++k) {
            // Each mapped byte no variable signal covers becomes its own one-byte raw signal.
            if (m.byte(k) == Image::Unmapped || m.covered[size_t(k)])
                continue;
            Signal s;
            // Raw names count frame bytes from 1 and are made unique against the variable signals
            // already named.
            s.name = Export::takeUnique(QStringLiteral("Byte%1").arg(k + 1), m.signalNames);
            s.firstByte = k;
            m.signalList.append(s);
            ++result.rawSignals;
        }
        std::stable_sort(m.signalList.begin(), m.signalList.end(),
                         [](const Signal &a, const Signal &b) { return a.firstByte < b.firstByte; });
    }

    const QByteArray node = options.node.toUtf8();
    const QByteArray bus = BusNode;
    Text out;
    out.bytes.reserve(64 * 1024);
    out << "VERSION \"\"\n\n\nNS_ :\n";
    for (const char *section : {"NS_DESC_", "CM_", "BA_DEF_", "BA_", "VAL_", "BA_DEF_DEF_", "SIG_VALTYPE_"})
        out << '\t' << section << '\n';
    // Two nodes: the node from the options and the bus node.
    out << "\nBS_:\n\nBU_: " << node << ' ' << bus << "\n\n";
    for (const Message &m : std::as_const(messages)) {
        // Send frames are sent by the options' node, receive frames by the bus; each signal's
        // receiver is the other side.
        out << "\nBO_ " << m.writtenId << ' ' << m.name << ": " << m.dim() << ' ' << (m.send ? node : bus) << '\n';
        for (const Signal &s : m.signalList) {
            const ValueForm &f = valueFormOf(s);
            // Intel starts at the least significant bit, Motorola at the most significant one.
            const int startBit = s.firstByte * 8 + (s.motorola ? 7 : 0);
            // For example, a signed 16-bit Intel signal at byte 2 writes 16|16@1- [-32768|32767];
            // in Motorola it would start at bit 23 with @0.
            out << " SG_ " << s.name << " : " << startBit << '|' << s.bytes * 8 << '@' << (s.motorola ? '0' : '1')
                << (f.isSigned ? '-' : '+') << " (1,0) [" << f.minimum << '|' << f.maximum << "] \"\" "
                << (m.send ? bus : node) << '\n';
            if (s.type)
                ++result.variableSignals;
        }
    }
    out << "\n\n";
    for (const Message &m : std::as_const(messages)) {
        // A comment keeps the mnemonic only where it differs from the message name written.
        if (!m.frame->mnemonic.isEmpty() && m.frame->mnemonic != m.name)
            out << "CM_ BO_ " << m.writtenId << ' ' << quoted(m.frame->mnemonic) << ";\n";
    }
    out << "BA_DEF_ BO_  \"GenMsgCycleTime\" INT 0 " << Can::MaxTime << ";\n";
    out << "BA_DEF_ SG_  \"" << DbcImport::VariableAttribute << "\" STRING ;\n";
    out << "BA_DEF_DEF_  \"GenMsgCycleTime\" 0;\n";
    out << "BA_DEF_DEF_  \"" << DbcImport::VariableAttribute << "\" \"\";\n";
    for (const Message &m : std::as_const(messages)) {
        // A cycle time is written only for send frames with FlagOnTimer and a time of at least 1.
        if (m.send && (m.frame->flags & Image::FlagOnTimer) && m.frame->time >= 1)
            out << "BA_ \"GenMsgCycleTime\" BO_ " << m.writtenId << ' ' << m.frame->time << ";\n";
    }
    for (const Message &m : std::as_const(messages)) {
        for (const Signal &s : m.signalList) {
            // Each variable signal gets the VariableAttribute naming its variable; raw bytes get
            // none.
            if (s.type)
                out << "BA_ \"" << DbcImport::VariableAttribute << "\" SG_ " << m.writtenId << ' ' << s.name << ' '
                    << quoted(s.variable) << ";\n";
        }
    }
    for (const Message &m : std::as_const(messages)) {
        for (const Signal &s : m.signalList) {
            // SIG_VALTYPE_ lines appear only for real-valued signals.
            const int valueType = s.type ? valueFormOf(s).valueType : 0;
            if (valueType)
                out << "SIG_VALTYPE_ " << m.writtenId << ' ' << s.name << " : " << valueType << ";\n";
        }
    }
    result.messages = int(messages.size());
    result.text = std::move(out.bytes);
    return result;
}

} // namespace DbcExport
