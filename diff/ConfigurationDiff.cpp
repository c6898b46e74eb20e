/*
 * Reads a configuration's content from a folder of table files or of compiled images, and lists
 * the differences between two such contents. A configuration folder is first compiled, so both
 * kinds of input pass through the same image decoding in contentOfImages. The rule lists rebuilt
 * from the images are then laid back over the table files to restore file rows, Mnemonics and the
 * disabled rows the compiler skipped. compareContents pairs each table's rules with pairRules and
 * turns each pair into ConfigurationChange entries through compareTable; changeLine and changeJson
 * render those entries as text or JSON. Disabled rules and Mnemonics are compared only when both
 * contents came from files.
 */
#include "diff/ConfigurationDiff.h"

#include "common/Checksum.h"
#include "common/FileAccess.h"
#include "common/XmlFile.h"
#include "compiler/ImageCompiler.h"
#include "compiler/ImageInspector.h"
#include "model/ConfigurationFile.h"
#include "model/VariableTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <tuple>

namespace {

using namespace Image;

QString bitRateText(qint64 rate)
{
    // The rate is in bit/s and is shown in kbit/s with up to ten significant digits and no
    // trailing zeros: 500000 gives "500 kbit/s", and 83333 gives "83.333 kbit/s".
    return QStringLiteral("%1 kbit/s").arg(QString::number(double(rate) / 1000.0, 'g', 10));
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

QString byteText(int position)
{
    // A negative position marks a byte that has no place in the data array, as frameOfSlot sets
    // it.
    return position < 0 ? QStringLiteral("None") : QString::number(position);
}

FrameRule frameOfSlot(const FrameSlot &s, int row)
{
    // Turns one compiled frame slot back into a table rule. The 29-bit flag is split off the
    // identifier, and the flag bits become the three send options. The row is the caller's 1-based
    // place among the slots of the rule's own table.
    FrameRule r;
    r.identifier = s.Identifier & ~Extended29Bit;
    r.extended = s.Identifier & Extended29Bit;
    r.time = s.Time;
    r.timeOut = s.TimeOut;
    r.onChange = s.Flags & FlagOnChange;
    r.onCMD = s.Flags & FlagOnCMD;
    r.onTimer = s.Flags & FlagOnTimer;
    r.dim = s.Dim;
    // A byte past Dim has no place, whatever the slot holds.
    for (size_t n = 0; n < 8; ++n)
        r.bytes[n] = n >= s.Dim || s.Bytes[n] == Unmapped ? -1 : int(s.Bytes[n]);
    r.row = row;
    return r;
}

QString typeNameOf(quint32 code)
{
    const OpcUa::VariableType *known = OpcUa::variableTypeOfCode(code);
    // A type code the type list does not know is still shown by its number, as "code N".
    return known ? QString::fromLatin1(known->name) : QStringLiteral("code %1").arg(code);
}

VariableRule variableOfRecord(const VariableRecord &v, int row)
{
    VariableRule r;
    r.name = v.Name;
    r.type = typeNameOf(v.VarType);
    r.position = v.Position;
    r.length = v.Length;
    r.readWrite = v.Options & OptionReadWrite;
    r.row = row;
    return r;
}

QString dotted(const std::array<quint8, 4> &a, const char *none)
{
    // When `none` is given, an address equal to that text is shown as "none", so a gateway of all
    // 255 or a DNS server of all 0 reads as none. Passing nullptr turns this off.
    const QString text = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    return none && text == QLatin1String(none) ? QStringLiteral("none") : text;
}

ConfigurationContent contentOfDecoded(const ImageInspection &decoded)
{
    ConfigurationContent c;
    // Both banks are dereferenced, so both must be present; the callers shown here call this only
    // after ok().
    const DecodedParameters &p = *decoded.bank1;
    const DecodedTable &t = *decoded.bank2;
    c.parameters = {
        {QStringLiteral("CAN bit rate"), bitRateText(p.bitRate)},
        {QStringLiteral("IP address"), dotted(p.ipAddress, nullptr)},
        {QStringLiteral("subnet mask"), dotted(p.subnetMask, nullptr)},
        {QStringLiteral("default gateway"), dotted(p.gateway, "255.255.255.255")},
        {QStringLiteral("DNS server"), dotted(p.dns, "0.0.0.0")},
        {QStringLiteral("ports"), QStringLiteral("%1, %2, %3").arg(p.ports[0]).arg(p.ports[1]).arg(p.ports[2])},
        {QStringLiteral("OPC UA port"), QString::number(t.port)},
        {QStringLiteral("NTP server"), t.ntpServer->isEmpty() ? QStringLiteral("none") : *t.ntpServer},
        {QStringLiteral("NTP poll time"), QString::number(t.ntpPollTime)},
    };
    // The table image holds one frame list. Its slots are split by the send flag into the send and
    // receive lists, and each rule is numbered within its own list.
    for (const FrameSlot &f : t.frames) {
        QList<FrameRule> &list = (f.Flags & FlagSend) ? c.send : c.receive;
        list.append(frameOfSlot(f, int(list.size()) + 1));
    }
    c.tableImageSize = decoded.tableImageEnd;
    c.variables.reserve(t.variables.size());
    for (const DecodedVariable &v : t.variables)
        c.variables.append(variableOfRecord(v.record, int(c.variables.size()) + 1));
    return c;
}

bool blank(const char *value)
{
    // A value made only of spaces counts as blank too.
    return QByteArray(value).trimmed().isEmpty();
}

// The rule of a disabled row as the compiler would take it were it enabled.
pugi::xml_node enabledCopy(pugi::xml_document &scratch, pugi::xml_node row)
{
    // The scratch document is reset on each call, so a returned copy stays valid only until the
    // next call; each caller uses it at once. Setting Enable to Y lets the compiler's own row
    // reader take a rule it would otherwise skip.
    scratch.reset();
    pugi::xml_node copy = scratch.append_copy(row);
    copy.attribute("Enable").set_value("Y");
    return copy;
}

// The rules of one table in row order: the compiled ones (from the images, in
// the order the compiler took them) with their file rows and Mnemonics, and
// the disabled rules between them. `disabled` gives the rule of a row the
// compiler skipped, or nothing when the row holds no rule.
template <typename Rule>
QList<Rule> rulesWithRows(pugi::xml_node list, const QList<Rule> &compiled, const std::function<bool(pugi::xml_node)> &taken,
                          const std::function<std::optional<Rule>(pugi::xml_node, int)> &disabled)
{
    QList<Rule> out;
    // row counts every element child, including rows that hold no rule, so a rule keeps its place
    // in the file. The n-th taken row gets the n-th compiled rule, which holds only while the file
    // still matches the images.
    int row = 0;
    qsizetype next = 0;
    for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        ++row;
        Rule r;
        if (taken(n)) {
            // If the compiled rules run out, the walk stops and returns the rules found so far.
            if (next >= compiled.size())
                break; // the file changed since the compile
            r = compiled[next++];
        } else if (const std::optional<Rule> off = disabled(n, row)) {
            r = *off;
            r.enabled = false;
        } else {
            // A row with no rule is dropped, but it has already been counted.
            continue;
        }
        r.row = row;
        r.mnemonic = QString::fromUtf8(n.attribute("Mnemonic").value());
        out.append(r);
    }
    return out;
}

QList<FrameRule> framesWithRows(const QString &path, bool send, const QList<FrameRule> &compiled)
{
    pugi::xml_document doc;
    // If the file cannot be loaded, the image rules are returned as they are. Their rows then
    // count within the image rather than the file, and there are no Mnemonics and no disabled
    // rows.
    if (!loadXmlFile(path, doc).loaded())
        return compiled;
    pugi::xml_document scratch;
    return rulesWithRows<FrameRule>(
        configurationRoot(doc), compiled, [send](pugi::xml_node n) { return takeFrameRow(n, send).has_value(); },
        [&](pugi::xml_node n, int row) -> std::optional<FrameRule> {
            // A disabled row with a blank COBID holds no rule. Any other disabled row is read as
            // though it were enabled, so it compares like the compiled ones.
            if (blank(n.attribute("COBID").value()))
                return std::nullopt;
            return frameOfSlot(*takeFrameRow(enabledCopy(scratch, n), send), row);
        });
}

QList<VariableRule> variablesWithRows(const QString &path, const QList<VariableRule> &compiled)
{
    pugi::xml_document doc;
    if (!loadXmlFile(path, doc).loaded())
        return compiled;
    pugi::xml_document scratch;
    return rulesWithRows<VariableRule>(
        configurationRoot(doc).child("OPC_UA_Server_Variables"), compiled,
        [](pugi::xml_node n) { return takeVariableRow(n).has_value(); },
        [&](pugi::xml_node n, int row) -> std::optional<VariableRule> {
            // As for frames, except that a disabled variable row holds no rule when its Type is
            // blank.
            if (blank(n.attribute("Type").value()))
                return std::nullopt;
            return variableOfRecord(*takeVariableRow(enabledCopy(scratch, n)), row);
        });
}

// ---- Comparison -------------------------------------------------------------

QString frameKey(const FrameRule &f)
{
    // An extended identifier gets eight zero-padded hex digits and a standard one gets no padding.
    // Identifier 0x1A gives "0x1A" as standard and "0x0000001A" as extended.
    const QString digits = f.extended ? QStringLiteral("%1").arg(f.identifier, 8, 16, QLatin1Char('0')) : QString::number(f.identifier, 16);
    return QStringLiteral("0x") + digits.toUpper();
}

// One compared field: its name and each side's value.
using Fields = QList<std::pair<QString, QString>>;

Fields frameFields(const FrameRule &f, bool send)
{
    // The field names come in a fixed order, and send frames have a different set than receive
    // frames. compareTable compares two rules' lists index by index, so both rules must come from
    // the same table. All eight bytes are listed whatever Dim is, so a byte past Dim compares as
    // None.
    Fields out{{QStringLiteral("Dim"), QString::number(f.dim)}};
    if (send) {
        out << std::pair{QStringLiteral("OnChange"), yesNo(f.onChange)} << std::pair{QStringLiteral("OnCMD"), yesNo(f.onCMD)}
            << std::pair{QStringLiteral("OnTimer"), yesNo(f.onTimer)} << std::pair{QStringLiteral("Time"), QString::number(f.time)};
    } else {
        out << std::pair{QStringLiteral("TimeOut"), QString::number(f.timeOut)};
    }
    for (int n = 0; n < 8; ++n)
        out << std::pair{QStringLiteral("Byte%1").arg(n + 1), byteText(f.bytes[size_t(n)])};
    return out;
}

QString frameSummary(const FrameRule &f, bool send)
{
    // Only bytes below Dim are shown. For example, a receive frame with Dim 2, TimeOut 100 and
    // bytes 0 and 1 gives "Dim 2, TimeOut 100, bytes 0 1".
    QStringList parts;
    const Fields fields = frameFields(f, send);
    for (const auto &[name, value] : fields) {
        if (!name.startsWith(QLatin1String("Byte")))
            parts << name + u' ' + value;
    }
    QStringList bytes;
    for (int n = 0; n < 8 && n < f.dim; ++n)
        bytes << byteText(f.bytes[size_t(n)]);
    if (!bytes.isEmpty())
        parts << QStringLiteral("bytes ") + bytes.join(u' ');
    QString s = parts.join(QStringLiteral(", "));
    return f.enabled ? s : QStringLiteral("disabled, ") + s;
}

QString accessText(bool readWrite)
{
    return readWrite ? QStringLiteral("Read/Write") : QStringLiteral("Read Only");
}

Fields variableFields(const VariableRule &v)
{
    return {{QStringLiteral("type"), v.type},
            {QStringLiteral("position"), QString::number(v.position)},
            {QStringLiteral("length"), QString::number(v.length)},
            {QStringLiteral("access"), accessText(v.readWrite)}};
}

QString variableSummary(const VariableRule &v)
{
    const QString s = QStringLiteral("%1, position %2, length %3, %4").arg(v.type).arg(v.position).arg(v.length).arg(accessText(v.readWrite));
    return v.enabled ? s : QStringLiteral("disabled, ") + s;
}

// How one table's rules are keyed, described and compared.
template <typename Rule>
struct TableKind
{
    QString area;
    // key is the reported text and the grouping key in pairRules. fields must give the same names
    // in the same order for any two rules of one table.
    std::function<QString(const Rule &)> key;
    std::function<bool(const Rule &, const Rule &)> sameKey; // without making the key's text
    std::function<Fields(const Rule &)> fields;
    std::function<QString(const Rule &)> summary;
    // Two unmatched rules that are one renamed (variables only).
    std::function<bool(const Rule &, const Rule &)> renamed;
};

// A matched pair or a rule of one side only: indices, -1 for none.
struct Pairing
{
    // A pairing with both indices set is a matched pair. A pairing with only `from` set is a
    // removed rule, and one with only `to` set is an added rule.
    qsizetype from = -1;
    qsizetype to = -1;
};

template <typename Rule>
QList<Pairing> pairRules(const QList<Rule> &from, const QList<Rule> &to, const TableKind<Rule> &kind)
{
    // Tables whose rules line up, key by key, pair by place: matching in order gives the same pairs.
    if (from.size() == to.size()) {
        // Pairing by place is used only if every place agrees on both key and enabled state; a
        // single mismatch falls through to keyed matching.
        QList<Pairing> pairs;
        pairs.reserve(from.size());
        for (qsizetype i = 0; i < from.size() && from[i].enabled == to[i].enabled && kind.sameKey(from[i], to[i]); ++i)
            pairs.append({i, i});
        if (pairs.size() == from.size())
            return pairs;
    }

    // Per key the rules of each side in row order, enabled ones and disabled ones apart.
    struct Sides
    {
        QList<qsizetype> fromOn, fromOff, toOn, toOff;
    };
    // order keeps the keys in order of first appearance, `from` before `to`, so the pairs do not
    // depend on hash order.
    QHash<QString, Sides> byKey;
    QStringList order;
    auto sidesOf = [&](const QString &key) -> Sides & {
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            order << key;
            it = byKey.insert(key, {});
        }
        return *it;
    };
    for (qsizetype i = 0; i < from.size(); ++i)
        (from[i].enabled ? sidesOf(kind.key(from[i])).fromOn : sidesOf(kind.key(from[i])).fromOff) << i;
    for (qsizetype i = 0; i < to.size(); ++i)
        (to[i].enabled ? sidesOf(kind.key(to[i])).toOn : sidesOf(kind.key(to[i])).toOff) << i;

    QList<Pairing> pairs;
    QList<qsizetype> removed, added;
    for (const QString &key : order) {
        Sides &s = byKey[key];
        auto pairInOrder = [&pairs](QList<qsizetype> &a, QList<qsizetype> &b) {
            const qsizetype n = std::min(a.size(), b.size());
            for (qsizetype i = 0; i < n; ++i)
                pairs.append({a[i], b[i]});
            a = a.mid(n);
            b = b.mid(n);
        };
        // Within a key, enabled rules first pair with enabled ones and disabled with disabled,
        // each in row order; only the leftovers are then paired by index. Example: `from` has 0x10
        // enabled and 0x10 disabled, and `to` has only 0x10 enabled. The enabled rules pair up,
        // and the disabled one is removed.
        pairInOrder(s.fromOn, s.toOn);
        pairInOrder(s.fromOff, s.toOff);
        // What is left is enabled on one side and disabled on the other, or on one side only.
        QList<qsizetype> restFrom = s.fromOn + s.fromOff;
        QList<qsizetype> restTo = s.toOn + s.toOff;
        std::sort(restFrom.begin(), restFrom.end());
        std::sort(restTo.begin(), restTo.end());
        pairInOrder(restFrom, restTo);
        removed += restFrom;
        added += restTo;
    }
    // Only variables set renamed. Each removed rule, taken in index order, takes the first added
    // rule it matches, and that added rule is then no longer offered.
    if (kind.renamed) {
        std::sort(removed.begin(), removed.end());
        std::sort(added.begin(), added.end());
        for (auto r = removed.begin(); r != removed.end();) {
            const auto a = std::find_if(added.begin(), added.end(), [&](qsizetype t) { return kind.renamed(from[*r], to[t]); });
            if (a == added.end()) {
                ++r;
                continue;
            }
            pairs.append({*r, *a});
            added.erase(a);
            r = removed.erase(r);
        }
    }
    for (qsizetype r : removed)
        pairs.append({r, -1});
    for (qsizetype a : added)
        pairs.append({-1, a});

    // In the order of the `from` table. As in a text diff, the rules of `to`
    // only stand after the rules of `from` only, before the next matched pair.
    QList<int> fromRowAfter(to.size(), std::numeric_limits<int>::max());
    {
        QList<int> fromRowOfTo(to.size(), 0);
        for (const Pairing &q : pairs) {
            if (q.from >= 0 && q.to >= 0)
                fromRowOfTo[q.to] = from[q.from].row;
        }
        // `to` is scanned from its last row back. fromRowAfter[t] becomes the smallest from-row
        // among matched rules lower in `to`, or stays at the maximum if there are none, which puts
        // the rule at the end.
        QList<qsizetype> byRow(to.size());
        std::iota(byRow.begin(), byRow.end(), 0);
        std::stable_sort(byRow.begin(), byRow.end(), [&](qsizetype a, qsizetype b) { return to[a].row > to[b].row; });
        int next = std::numeric_limits<int>::max();
        for (qsizetype t : byRow) {
            fromRowAfter[t] = next;
            if (fromRowOfTo[t] > 0)
                next = std::min(next, fromRowOfTo[t]);
        }
    }
    using Place = std::tuple<int, int, int>;
    QList<std::pair<Place, Pairing>> placed;
    for (const Pairing &p : pairs) {
        // Places sort by from-row, then by -1 before 0, so an added rule comes just before the
        // matched pair at that row, then by to-row. Example: `from` A1 B2 C3 and `to` A1 X2 C3
        // give A (1,0,1), B (2,0,0), X (3,-1,2) and C (3,0,3), in the order A, B, X, C.
        const Place at = p.from >= 0 ? Place(from[p.from].row, 0, p.to >= 0 ? to[p.to].row : 0)
                                     : Place(fromRowAfter[p.to], -1, to[p.to].row);
        placed.append({at, p});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Pairing> ordered;
    for (const auto &[at, p] : placed)
        ordered.append(p);
    return ordered;
}

template <typename Rule>
void compareTable(const QList<Rule> &fromAll, const QList<Rule> &toAll, bool files, const TableKind<Rule> &kind,
                  QList<ConfigurationChange> &out)
{
    // Without both files, only what the images carry counts.
    auto inImages = [files](const QList<Rule> &rules) {
        // Images alone carry no disabled rows and no Mnemonics. So when either side lacks files,
        // both sides drop them, and like is compared with like.
        if (files)
            return rules;
        QList<Rule> on;
        for (const Rule &r : rules) {
            if (r.enabled) {
                on.append(r);
                on.last().mnemonic.clear();
            }
        }
        return on;
    };
    const QList<Rule> from = inImages(fromAll);
    const QList<Rule> to = inImages(toAll);
    // A removed or added rule gives one entry with its summary and row. A matched pair gives
    // nothing when sameAs holds; otherwise it gives one entry per differing field, in the order
    // renamed, Enable, fields, Mnemonic.
    for (const Pairing &p : pairRules(from, to, kind)) {
        ConfigurationChange c;
        c.area = kind.area;
        if (p.to < 0) {
            const Rule &r = from[p.from];
            c.key = kind.key(r);
            c.field = QStringLiteral("removed");
            c.oldValue = kind.summary(r);
            c.oldRow = r.row;
            out.append(c);
            continue;
        }
        if (p.from < 0) {
            const Rule &r = to[p.to];
            c.key = kind.key(r);
            c.field = QStringLiteral("added");
            c.newValue = kind.summary(r);
            c.newRow = r.row;
            out.append(c);
            continue;
        }
        const Rule &a = from[p.from];
        const Rule &b = to[p.to];
        if (a.sameAs(b))
            continue;
        c.key = kind.key(a);
        c.oldRow = a.row;
        c.newRow = b.row;
        // disabled marks changes inside a rule that is disabled on both sides. A rule enabled on
        // one side only shows through its Enable entry.
        c.disabled = !a.enabled && !b.enabled;
        auto change = [&](const QString &field, const QString &before, const QString &after) {
            if (before == after)
                return;
            ConfigurationChange d = c;
            d.field = field;
            d.oldValue = before;
            d.newValue = after;
            out.append(d);
        };
        if (kind.key(a) != kind.key(b))
            change(QStringLiteral("renamed"), kind.key(a), kind.key(b));
        change(QStringLiteral("Enable"), yesNo(a.enabled), yesNo(b.enabled));
        const Fields fa = kind.fields(a);
        const Fields fb = kind.fields(b);
        for (qsizetype i = 0; i < fa.size(); ++i)
            change(fa[i].first, fa[i].second, fb[i].second);
        change(QStringLiteral("Mnemonic"), a.mnemonic, b.mnemonic);
    }
}

} // namespace

ContentRead contentOfImages(const std::optional<QByteArray> &bank1, const std::optional<QByteArray> &bank2)
{
    const ImageInspection decoded = decodeImages(bank1, bank2);
    if (!decoded.ok())
        return {std::nullopt, decoded.problems.join(QStringLiteral("; "))};
    ConfigurationContent content = contentOfDecoded(decoded);
    if (bank1 && bank2) {
        // The table checksum covers only the table image, its length clamped to 0..bank2 size. A
        // 4096-byte bank2 whose table image ends at 1500 gets a size and checksum of its first
        // 1500 bytes.
        const QByteArrayView table = QByteArrayView(*bank2).first(qBound<qsizetype>(0, content.tableImageSize, bank2->size()));
        content.imageChecksums = ConfigurationContent::ImageChecksums{quint32(bank1->size()), crc32Of(*bank1),
                                                                      quint32(table.size()), crc32Of(table)};
    }
    return {content, {}};
}

ContentRead contentOfDeviceImages(const QByteArray &bank1, const QByteArray &tableRegion)
{
    // The region is decoded once only to find where the table image ends, and it is cut there so
    // the checksum leaves out the rest of the region. When no end is found (0 or less), the whole
    // region is used.
    const qint64 end = decodeImages(bank1, tableRegion).tableImageEnd;
    return contentOfImages(bank1, end > 0 ? tableRegion.left(end) : tableRegion);
}

ContentRead contentOfConfiguration(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return {std::nullopt, QStringLiteral("There is no configuration folder %1.").arg(QDir::toNativeSeparators(folder))};
    // The folder is compiled so its content comes from the same decoding as images. The table
    // files are then read again to add rows, Mnemonics and disabled rows, which fromFiles records.
    const CompiledImages images = compileFolder(folder);
    if (!images.ok)
        return {std::nullopt, images.message};
    ContentRead read = contentOfImages(images.bank1, images.bank2);
    if (!read.ok())
        return read;
    ConfigurationContent &c = *read.content;
    const QDir dir(folder);
    c.receive = framesWithRows(dir.filePath(QLatin1String(CanRecFramesFile)), false, c.receive);
    c.send = framesWithRows(dir.filePath(QLatin1String(CanSendFramesFile)), true, c.send);
    c.variables = variablesWithRows(dir.filePath(QLatin1String(OpcUaServerFile)), c.variables);
    c.fromFiles = true;
    return read;
}

bool isImageFolder(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QLatin1String(ParameterImageFile)))
           || QFileInfo::exists(dir.filePath(QLatin1String(TableImageFile)));
}

ContentRead readContent(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return {std::nullopt, QStringLiteral("There is no folder %1.").arg(QDir::toNativeSeparators(folder))};
    // A folder holding either image file is read as images, even if it also holds table files.
    if (!isImageFolder(folder)) {
        // A folder with none of the four files is a wrong path, not a configuration of defaults.
        const QDir dir(folder);
        const char *const files[] = {ParGenFile, OpcUaServerFile, CanRecFramesFile, CanSendFramesFile};
        if (std::none_of(std::begin(files), std::end(files), [&dir](const char *f) { return QFileInfo::exists(dir.filePath(QLatin1String(f))); }))
            return {std::nullopt, QStringLiteral("%1 holds neither a configuration nor images.").arg(QDir::toNativeSeparators(folder))};
        return contentOfConfiguration(folder);
    }
    const ImageInspection inspection = inspectImageFolder(folder);
    if (!inspection.ok())
        return {std::nullopt, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), inspection.problems.join(QStringLiteral("; ")))};
    // Images read here get no checksums, unlike images read through contentOfImages with both
    // banks.
    return {contentOfDecoded(inspection), {}};
}

QList<ConfigurationChange> compareContents(const ConfigurationContent &from, const ConfigurationContent &to)
{
    QList<ConfigurationChange> out;
    // Parameters are matched by field name, and a parameter found on only one side is not
    // reported. Parameter entries carry no key and no rows.
    for (const ParameterValue &a : from.parameters) {
        const auto b = std::find_if(to.parameters.begin(), to.parameters.end(), [&](const ParameterValue &p) { return p.field == a.field; });
        if (b != to.parameters.end() && b->value != a.value)
            out.append({QStringLiteral("parameters"), {}, a.field, a.value, b->value, 0, 0, false});
    }

    // Disabled rules and Mnemonics are compared only if both contents came from files.
    const bool files = from.fromFiles && to.fromFiles;
    for (const bool send : {false, true}) {
        TableKind<FrameRule> kind;
        kind.area = send ? QStringLiteral("send") : QStringLiteral("receive");
        kind.key = frameKey;
        // sameKey compares the number and the flag directly, so pairRules' fast path needs no key
        // texts.
        kind.sameKey = [](const FrameRule &a, const FrameRule &b) { return a.identifier == b.identifier && a.extended == b.extended; };
        kind.fields = [send](const FrameRule &f) { return frameFields(f, send); };
        kind.summary = [send](const FrameRule &f) { return frameSummary(f, send); };
        compareTable(send ? from.send : from.receive, send ? to.send : to.receive, files, kind, out);
    }

    TableKind<VariableRule> kind;
    kind.area = QStringLiteral("variable");
    kind.key = [](const VariableRule &v) { return v.name; };
    kind.sameKey = [](const VariableRule &a, const VariableRule &b) { return a.name == b.name; };
    kind.fields = variableFields;
    kind.summary = variableSummary;
    // Two variables count as one renamed when Enable, type, position, length and access all agree,
    // so only the name (and perhaps the Mnemonic) differs.
    kind.renamed = [](const VariableRule &a, const VariableRule &b) {
        return a.enabled == b.enabled && variableFields(a) == variableFields(b);
    };
    compareTable(from.variables, to.variables, files, kind, out);
    return out;
}

QString changeLine(const ConfigurationChange &c)
{
    // Example: "variable Speed: position 4 -> 6 (row 3 -> 5)". A parameter entry with an empty key
    // omits the key, while an empty key in another area shows as "". A row of 0 means none.
    QString s = c.area;
    if (!c.key.isEmpty() || c.area != QLatin1String("parameters"))
        s += u' ' + (c.key.isEmpty() ? QStringLiteral("\"\"") : c.key);
    if (c.disabled)
        s += QStringLiteral(" (disabled)");
    s += QStringLiteral(": ") + c.field;
    // An empty value (a Mnemonic, a name) shows as "".
    auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("\"\"") : v; };
    if (c.oldValue && c.newValue)
        s += u' ' + shown(*c.oldValue) + QStringLiteral(" -> ") + shown(*c.newValue);
    else if (c.oldValue)
        s += u' ' + shown(*c.oldValue);
    else if (c.newValue)
        s += u' ' + shown(*c.newValue);
    if (c.oldRow && c.newRow)
        s += QStringLiteral(" (row %1 -> %2)").arg(c.oldRow).arg(c.newRow);
    else if (c.oldRow || c.newRow)
        s += QStringLiteral(" (row %1)").arg(c.oldRow ? c.oldRow : c.newRow);
    return s;
}

QJsonObject changeJson(const ConfigurationChange &c)
{
    // Absent values and rows of 0 or less become JSON null, so every key is always present;
    // "disabled" appears only when it is true.
    auto value = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    auto row = [](int r) { return r > 0 ? QJsonValue(r) : QJsonValue(); };
    QJsonObject o{{QStringLiteral("area"), c.area},
                  {QStringLiteral("key"), c.key},
                  {QStringLiteral("field"), c.field},
                  {QStringLiteral("old"), value(c.oldValue)},
                  {QStringLiteral("new"), value(c.newValue)},
                  {QStringLiteral("oldRow"), row(c.oldRow)},
                  {QStringLiteral("newRow"), row(c.newRow)}};
    if (c.disabled)
        o[QStringLiteral("disabled")] = true;
    return o;
}
