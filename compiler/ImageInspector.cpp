/*
 * Decodes the two images written by the compiler back into records, checks them against the
 * expected layout, and renders the result as a JSON report and as indented text. The flow runs
 * inspectImageFolder → readImage for each file → inspectImages → decodeImages → decodeParameters
 * and decodeTable → reportOf. decodeImages decodes bank1.bin first so that its frame count can
 * tell decodeTable how many slots are in use. Each doubt about an image becomes a line in the
 * problems list rather than a failure. inspectionText reads only the JSON report, so it shows
 * exactly what the report holds. Every byte is read through LeReader, which bounds-checks each
 * read.
 */
#include "compiler/ImageInspector.h"

#include "common/FileAccess.h"
#include "compiler/ImageCompiler.h"
#include "model/VariableTypes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtEndian>

#include <algorithm>

namespace {

using namespace Image;

// Little-endian reads that fail instead of leaving the bytes.
class LeReader
{
public:
    // Holds a reference to the bytes, not a copy, so the array must outlive the reader; every
    // reader here is built on a parameter within one call.
    explicit LeReader(const QByteArray &bytes) : m_bytes(bytes) {}

    qsizetype size() const { return m_bytes.size(); }
    // Example: with 2048 bytes, has(2044, 4) is true and has(2045, 4) is false; negative offsets,
    // such as those from addresses below the image base, always fail.
    bool has(qint64 offset, qint64 width) const { return offset >= 0 && width >= 0 && offset + width <= size(); }

    // Only widths 1, 2 and 4 give a value; any other width gives nothing even when the bytes are
    // in range.
    std::optional<quint32> u(qint64 offset, int width) const
    {
        if (!has(offset, width))
            return std::nullopt;
        const char *at = m_bytes.constData() + offset;
        switch (width) {
        // The cast to quint8 makes a byte such as 0xFF read as 255 even where char is signed.
        case 1: return quint8(*at);
        case 2: return qFromLittleEndian<quint16>(at);
        case 4: return qFromLittleEndian<quint32>(at);
        }
        return std::nullopt;
    }

    bool holds(qint64 offset, QByteArrayView bytes) const
    {
        // sliced is called only after has succeeds, because slicing past the end is undefined.
        return has(offset, bytes.size()) && QByteArrayView(m_bytes).sliced(qsizetype(offset), bytes.size()) == bytes;
    }

    // The 0-terminated 8-bit text at `offset`; nothing when it is out of range or unterminated.
    std::optional<QString> text(qint64 offset) const
    {
        if (!has(offset, 1))
            return std::nullopt;
        // The search runs to the end of the whole array, so a text may end anywhere later in the
        // image; -1 means no terminating zero byte follows.
        const qsizetype end = m_bytes.indexOf('\0', qsizetype(offset));
        if (end < 0)
            return std::nullopt;
        // Latin-1 maps each byte to one character, and the terminator is excluded; for example,
        // "pool" followed by a zero byte at offset 10 gives end 14 and a length of 4.
        return QString::fromLatin1(m_bytes.constData() + offset, end - qsizetype(offset));
    }

private:
    const QByteArray &m_bytes;
};

QString hex(quint32 v)
{
    // For example, 255 gives "0xFF".
    return QStringLiteral("0x") + QString::number(v, 16).toUpper();
}

QString dotted(const std::array<quint8, 4> &a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

std::array<quint8, 4> fourBytes(const LeReader &r, qint64 offset)
{
    // The array starts zeroed, and a byte out of range reads as 0 through value_or.
    std::array<quint8, 4> a{};
    for (int i = 0; i < 4; ++i)
        a[size_t(i)] = quint8(r.u(offset + i, 1).value_or(0));
    return a;
}

// Fields are read only when the image is exactly 2048 bytes; otherwise only size and one problem
// are set, and whole stays false, so reports and the frame count skip the rest.
DecodedParameters decodeParameters(const QByteArray &bytes, QStringList &problems)
{
    DecodedParameters p;
    p.size = bytes.size();
    // A short image is called truncated and a long one corrupted.
    if (bytes.size() != ParameterImageSize) {
        problems << QStringLiteral("bank1.bin is %1 bytes long instead of %2: %3")
                        .arg(bytes.size())
                        .arg(ParameterImageSize)
                        .arg(bytes.size() < ParameterImageSize ? QStringLiteral("truncated") : QStringLiteral("corrupted"));
        return p;
    }
    p.whole = true;
    const LeReader r(bytes);
    // The computed checksum is the sum of every byte before the checksum field, offsets 0 to
    // 0x7FB, each taken unsigned; for example, bytes 0x01 and 0xFF add 256.
    for (qsizetype i = 0; i < Par::Checksum; ++i)
        p.computedChecksum += quint8(bytes[i]);
    // This read is in range because the image is 2048 bytes and the field ends exactly at 0x800.
    p.storedChecksum = *r.u(Par::Checksum, 4);
    if (p.storedChecksum != p.computedChecksum)
        problems << QStringLiteral("bank1.bin: checksum %1 does not match the bytes (%2): corrupted").arg(p.storedChecksum).arg(p.computedChecksum);

    p.bitRate = *r.u(Par::BitRate, 4);
    p.bitRateCopy = *r.u(Par::BitRateCopy, 4);
    if (p.bitRate != p.bitRateCopy)
        problems << QStringLiteral("bank1.bin: the two bit rates differ (%1 and %2)").arg(p.bitRate).arg(p.bitRateCopy);
    p.ipAddress = fourBytes(r, Par::IpAddress);
    p.subnetMask = fourBytes(r, Par::SubnetMask);
    p.gateway = fourBytes(r, Par::Gateway);
    p.dns = fourBytes(r, Par::Dns);
    for (int i = 0; i < 3; ++i)
        p.ports[size_t(i)] = quint16(*r.u(Par::Ports + 2 * i, 2));
    p.frameCount = *r.u(Par::FrameCount, 4);
    p.tableImageAddress = *r.u(Par::TableImageAddress, 4);
    p.opcUaBlockAddress = *r.u(Par::OpcUaBlockAddress, 4);
    // Both addresses must equal the constants the compiler lays out; a mismatch is reported, but
    // decoding goes on.
    if (p.tableImageAddress != TableImageAddress || p.opcUaBlockAddress != OpcUaBlockAddress)
        problems << QStringLiteral("bank1.bin: unexpected device addresses %1 and %2").arg(hex(p.tableImageAddress), hex(p.opcUaBlockAddress));
    // A count above 1024 is only reported here; decodeTable then ignores it and counts non-empty
    // slots instead.
    if (p.frameCount > quint32(FrameSlots))
        problems << QStringLiteral("bank1.bin: frame count %1 exceeds the %2 slots").arg(p.frameCount).arg(FrameSlots);
    return p;
}

QJsonObject reportOf(const DecodedParameters &p)
{
    QJsonObject o;
    // size is always reported; everything else is reported only for a whole image.
    o[u"size"] = p.size;
    if (!p.whole)
        return o;
    QJsonObject checksum;
    checksum[u"stored"] = qint64(p.storedChecksum);
    checksum[u"computed"] = qint64(p.computedChecksum);
    checksum[u"ok"] = p.storedChecksum == p.computedChecksum;
    o[u"checksum"] = checksum;
    o[u"bitRate"] = qint64(p.bitRate);
    o[u"ipAddress"] = dotted(p.ipAddress);
    o[u"subnetMask"] = dotted(p.subnetMask);
    const QString gateway = dotted(p.gateway);
    o[u"gateway"] = gateway == QStringLiteral("255.255.255.255") ? QJsonValue() : QJsonValue(gateway);
    const QString dns = dotted(p.dns);
    o[u"dns"] = dns == QStringLiteral("0.0.0.0") ? QJsonValue() : QJsonValue(dns);
    o[u"ports"] = QJsonArray{qint64(p.ports[0]), qint64(p.ports[1]), qint64(p.ports[2])};
    o[u"frameCount"] = qint64(p.frameCount);
    o[u"tableImageAddress"] = hex(p.tableImageAddress);
    o[u"opcUaBlockAddress"] = hex(p.opcUaBlockAddress);
    return o;
}

// An unused slot: 16 bytes 0, then 16 bytes 0xFF (the unmapped data bytes).
bool emptySlot(const LeReader &r, qint64 offset)
{
    // Built once, as 16 zero bytes followed by 16 bytes of 0xFF; the static_assert ties this
    // pattern to the 32-byte slot.
    static const QByteArray empty = QByteArray(16, '\0') + QByteArray(16, '\xFF');
    static_assert(FrameSlotSize == 32);
    // A slot cut off by the end of the image does not match, so it counts as not empty.
    return r.holds(offset, empty);
}

// Reads offsets 0 to 11, 13, 14 and 16 to 31 of the slot; bytes 12 and 15 are skipped. The
// dereferences rely on decodeTable having checked that the whole frame table fits.
FrameSlot frameOf(const LeReader &r, int slot)
{
    const qint64 at = qint64(slot) * FrameSlotSize;
    FrameSlot f;
    f.Identifier = *r.u(at, 4);
    f.Time = *r.u(at + 4, 4);
    f.TimeOut = *r.u(at + 8, 4);
    f.Flags = quint8(*r.u(at + 13, 1));
    f.Dim = quint8(*r.u(at + 14, 1));
    for (int n = 0; n < 8; ++n)
        f.Bytes[size_t(n)] = quint16(*r.u(at + 16 + 2 * n, 2));
    return f;
}

QJsonObject reportOf(const FrameSlot &frame, int slot)
{
    QJsonObject f;
    // Slots are numbered from 1 for the user.
    f[u"slot"] = slot + 1;
    const bool send = frame.Flags & FlagSend;
    f[u"direction"] = send ? QStringLiteral("send") : QStringLiteral("receive");
    // Bit 31 is removed from the identifier and chooses the format instead; for example,
    // 0x80000123 shows as "0x123", "29-bit".
    f[u"identifier"] = hex(frame.Identifier & ~Extended29Bit);
    f[u"format"] = (frame.Identifier & Extended29Bit) ? QStringLiteral("29-bit") : QStringLiteral("11-bit");
    // Send frames report their trigger flags and period; receive frames report only their
    // time-out.
    if (send) {
        QJsonArray names;
        if (frame.Flags & FlagOnChange)
            names << QStringLiteral("OnChange");
        if (frame.Flags & FlagOnCMD)
            names << QStringLiteral("OnCMD");
        if (frame.Flags & FlagOnTimer)
            names << QStringLiteral("OnTimer");
        f[u"flags"] = names;
        f[u"time"] = qint64(frame.Time);
    } else {
        f[u"timeOut"] = qint64(frame.TimeOut);
    }
    f[u"dim"] = int(frame.Dim);
    QJsonArray bytes;
    // Only the first Dim positions, at most 8, are listed, so Dim 0 gives an empty array; 0xFFFF
    // becomes null.
    for (int n = 0; n < 8 && n < frame.Dim; ++n) {
        const quint16 position = frame.Bytes[size_t(n)];
        bytes << (position == Unmapped ? QJsonValue() : QJsonValue(qint64(position)));
    }
    f[u"bytes"] = bytes;
    return f;
}

// end is set only when the variable records fit; on the earlier returns it keeps the caller's
// value.
DecodedTable decodeTable(const QByteArray &bytes, std::optional<quint32> frameCount, QStringList &problems, qint64 &end)
{
    DecodedTable t;
    t.size = bytes.size();
    const LeReader r(bytes);
    const qint64 headerAt = FrameTableSize;
    // The minimum is the frame table plus the header plus one byte: 32768 + 16 + 1 = 32785 bytes.
    // A shorter image yields only its size, with headerRead false.
    if (!r.has(0, headerAt + OpcUaHeaderSize + 1)) {
        problems << QStringLiteral("bank2.bin is %1 bytes long, shorter than the smallest table image (%2): truncated")
                        .arg(bytes.size())
                        .arg(headerAt + OpcUaHeaderSize + 1);
        return t;
    }
    t.headerRead = true;

    // Without a usable bank1.bin the used slots are the ones that are not empty.
    int used = 0;
    // bank1's count is trusted only when it fits the 1024 slots. Otherwise used is one past the
    // last non-empty slot, so empty slots between used ones are still decoded; for example,
    // non-empty slots 0 and 5 give 6.
    if (frameCount && *frameCount <= quint32(FrameSlots)) {
        used = int(*frameCount);
    } else {
        for (int s = 0; s < FrameSlots; ++s) {
            if (!emptySlot(r, qint64(s) * FrameSlotSize))
                used = s + 1;
        }
    }
    t.frames.reserve(used);
    for (int s = 0; s < used; ++s)
        t.frames.append(frameOf(r, s));
    // Only the first non-empty slot past the count is reported, and then the scan stops.
    for (int s = used; s < FrameSlots; ++s) {
        if (!emptySlot(r, qint64(s) * FrameSlotSize)) {
            problems << QStringLiteral("bank2.bin: slot %1 lies past the frame count but is not empty: corrupted").arg(s + 1);
            break;
        }
    }

    // The header at 32768 holds the port and variable count as u16 values, then the records
    // address, the NTP text address and the poll time as u32 values; all of these lie within the
    // size already checked.
    t.port = quint16(*r.u(headerAt, 2));
    t.variableCount = quint16(*r.u(headerAt + 2, 2));
    t.variablesAddress = *r.u(headerAt + 4, 4);
    t.ntpAddress = *r.u(headerAt + 8, 4);
    t.ntpPollTime = *r.u(headerAt + 12, 4);

    // The image ends with the last byte a record or a text takes.
    qint64 layoutEnd = headerAt + OpcUaHeaderSize + 1;
    auto textAt = [&](quint32 address, const QString &what) -> std::optional<QString> {
        // Addresses are absolute device addresses, so subtracting TableImageAddress gives the file
        // offset.
        const qint64 at = qint64(address) - qint64(TableImageAddress);
        std::optional<QString> text = r.text(at);
        if (!text) {
            problems << QStringLiteral("bank2.bin: %1 at %2 lies outside the image or has no end: corrupted").arg(what, hex(address));
            return std::nullopt;
        }
        // The +1 counts the terminator; with Latin-1, the character count equals the byte count.
        layoutEnd = std::max(layoutEnd, at + text->size() + 1);
        return text;
    };
    t.ntpServer = textAt(t.ntpAddress, QStringLiteral("the NTP server text"));

    const quint32 numVar = t.variableCount;
    const qint64 recordsAt = qint64(t.variablesAddress) - qint64(TableImageAddress);
    // The records plus one further byte must fit; for example, 3 records need 49 bytes from
    // recordsAt. On failure recordsRead stays false and no variables are reported.
    if (!r.has(recordsAt, qint64(numVar) * OpcUaVarRecordSize + 1)) {
        problems << QStringLiteral("bank2.bin: %1 variable records at %2 do not fit in the image: truncated or corrupted")
                        .arg(numVar)
                        .arg(hex(t.variablesAddress));
        return t;
    }
    t.recordsRead = true;
    t.variables.reserve(numVar);
    for (quint32 i = 0; i < numVar; ++i) {
        const qint64 at = recordsAt + qint64(i) * OpcUaVarRecordSize;
        DecodedVariable v;
        v.record.VarType = *r.u(at, 4);
        v.record.Position = quint16(*r.u(at + 4, 2));
        v.record.Length = quint16(*r.u(at + 6, 2));
        v.record.Options = *r.u(at + 8, 4);
        v.record.nameAddress = *r.u(at + 12, 4);
        // An unreadable name sets nameReadable to false and leaves an empty name; the loop goes on
        // with the next record.
        const std::optional<QString> name = textAt(v.record.nameAddress, QStringLiteral("the name of variable %1").arg(i + 1));
        v.nameReadable = name.has_value();
        v.record.Name = name.value_or(QString());
        // An unknown type code is reported, but the record is still kept.
        if (!OpcUa::variableTypeOfCode(v.record.VarType))
            problems << QStringLiteral("bank2.bin: variable %1 has the unknown type code %2").arg(i + 1).arg(v.record.VarType);
        t.variables.append(std::move(v));
    }
    // The records may lie after the texts, so the end is whichever of the two comes later.
    layoutEnd = std::max(layoutEnd, recordsAt + qint64(numVar) * OpcUaVarRecordSize + 1);
    end = layoutEnd;
    // Any byte past the last record or text is reported; a gap inside the layout is not.
    if (bytes.size() > layoutEnd)
        problems << QStringLiteral("bank2.bin: %1 bytes follow the last text: corrupted").arg(bytes.size() - layoutEnd);
    return t;
}

QJsonObject reportOf(const DecodedTable &t)
{
    QJsonObject o;
    o[u"size"] = t.size;
    // Without the header, only the size is reported.
    if (!t.headerRead)
        return o;
    QJsonArray frames;
    for (qsizetype s = 0; s < t.frames.size(); ++s)
        frames << reportOf(t.frames[s], int(s));
    o[u"frames"] = frames;

    QJsonObject server;
    server[u"port"] = qint64(t.port);
    server[u"variableCount"] = qint64(t.variableCount);
    server[u"variablesAddress"] = hex(t.variablesAddress);
    server[u"ntpAddress"] = hex(t.ntpAddress);
    server[u"ntpPollTime"] = qint64(t.ntpPollTime);
    // Null marks an NTP text that cannot be read, which is distinct from an empty text.
    server[u"ntpServer"] = t.ntpServer ? QJsonValue(*t.ntpServer) : QJsonValue();
    // The variables key is present only when the records were read.
    if (t.recordsRead) {
        QJsonArray vars;
        for (qsizetype i = 0; i < t.variables.size(); ++i) {
            const DecodedVariable &d = t.variables[i];
            const OpcUa::VariableType *known = OpcUa::variableTypeOfCode(d.record.VarType);
            QJsonObject v;
            v[u"index"] = qint64(i) + 1;
            v[u"typeCode"] = qint64(d.record.VarType);
            v[u"type"] = known ? QJsonValue(QString::fromLatin1(known->name)) : QJsonValue();
            v[u"position"] = qint64(d.record.Position);
            v[u"length"] = qint64(d.record.Length);
            v[u"access"] = (d.record.Options & OptionReadWrite) ? QStringLiteral("Read/Write") : QStringLiteral("Read Only");
            v[u"nameAddress"] = hex(d.record.nameAddress);
            v[u"name"] = d.nameReadable ? QJsonValue(d.record.Name) : QJsonValue();
            vars << v;
        }
        server[u"variables"] = vars;
    }
    o[u"opcUa"] = server;
    return o;
}

// Missing and TooLarge get fixed wordings; every other failure takes the wording of
// regularFileProblem.
std::optional<QByteArray> readImage(const QString &path, qint64 limit, QString &problem)
{
    // Only a regular file is read, and a FIFO in an image's place never blocks.
    // One byte past the limit is kept, so the decoder tells that the file is too long.
    const QString shown = QDir::toNativeSeparators(path);
    const RegularFileRead read = readRegularFile(path, limit + 1);
    if (read.status == RegularFileRead::Missing) {
        problem = QStringLiteral("%1 is missing").arg(shown);
        return std::nullopt;
    }
    if (read.status == RegularFileRead::TooLarge) {
        problem = QStringLiteral("%1 is longer than %2 bytes: corrupted").arg(shown).arg(limit);
        return std::nullopt;
    }
    if (!read.ok()) {
        problem = regularFileProblem(read, shown, limit + 1);
        return std::nullopt;
    }
    return read.bytes;
}

} // namespace

// Only a whole bank1.bin passes its frame count on. The "missing" wordings here are matched word
// for word by inspectImageFolder.
ImageInspection decodeImages(const std::optional<QByteArray> &bank1, const std::optional<QByteArray> &bank2)
{
    ImageInspection out;
    std::optional<quint32> frameCount;
    if (bank1) {
        out.bank1 = decodeParameters(*bank1, out.problems);
        if (out.bank1->whole)
            frameCount = out.bank1->frameCount;
    } else {
        out.problems << QStringLiteral("bank1.bin is missing");
    }
    if (bank2) {
        // An over-long bank2.bin is reported but still decoded.
        if (bank2->size() > BufferSize)
            out.problems << QStringLiteral("bank2.bin is longer than %1 bytes: corrupted").arg(BufferSize);
        out.bank2 = decodeTable(*bank2, frameCount, out.problems, out.tableImageEnd);
    } else {
        out.problems << QStringLiteral("bank2.bin is missing");
    }
    return out;
}

ImageInspection inspectImages(const std::optional<QByteArray> &bank1, const std::optional<QByteArray> &bank2)
{
    // The report's problems array is copied from the list after decoding ends.
    ImageInspection out = decodeImages(bank1, bank2);
    if (out.bank1)
        out.report[u"bank1"] = reportOf(*out.bank1);
    if (out.bank2)
        out.report[u"bank2"] = reportOf(*out.bank2);
    out.report[u"problems"] = QJsonArray::fromStringList(out.problems);
    return out;
}

ImageInspection inspectImageFolder(const QString &binFolder)
{
    const QDir bin(binFolder);
    QString problem1;
    QString problem2;
    const std::optional<QByteArray> bank1 =
        readImage(bin.filePath(QLatin1String(ParameterImageFile)), ParameterImageSize, problem1);
    const std::optional<QByteArray> bank2 = readImage(bin.filePath(QLatin1String(TableImageFile)), BufferSize, problem2);
    ImageInspection out = inspectImages(bank1, bank2);
    // Name the real reason instead of the generic "missing".
    for (QString &p : out.problems) {
        if (!bank1 && p == QStringLiteral("bank1.bin is missing"))
            p = problem1;
        if (!bank2 && p == QStringLiteral("bank2.bin is missing"))
            p = problem2;
    }
    // Rebuilt because inspectImages filled the array before the problems were rewritten.
    out.report[u"problems"] = QJsonArray::fromStringList(out.problems);
    return out;
}

// Builds the text from the report alone; the problems list is not printed here.
QString inspectionText(const ImageInspection &inspection)
{
    QString t;
    auto line = [&t](int indent, const QString &s) { t += QString(indent, u' ') + s + u'\n'; };
    auto orNone = [](const QJsonValue &v) { return v.isNull() ? QStringLiteral("none") : v.toString(); };
    const QJsonObject &r = inspection.report;

    if (r.contains(u"bank1")) {
        const QJsonObject p = r[u"bank1"].toObject();
        line(0, QStringLiteral("bank1.bin: %1 bytes").arg(p[u"size"].toInteger()));
        // The checksum key exists only for a whole image, so a bank1.bin of the wrong length shows
        // only its size.
        if (p.contains(u"checksum")) {
            const QJsonObject c = p[u"checksum"].toObject();
            line(2, QStringLiteral("checksum: %1 (%2)")
                        .arg(c[u"stored"].toInteger())
                        .arg(c[u"ok"].toBool() ? QStringLiteral("verified")
                                               : QStringLiteral("wrong, the bytes sum to %1").arg(c[u"computed"].toInteger())));
            line(2, QStringLiteral("CAN bit rate: %1 bit/s").arg(p[u"bitRate"].toInteger()));
            line(2, QStringLiteral("IP address: %1").arg(p[u"ipAddress"].toString()));
            line(2, QStringLiteral("subnet mask: %1").arg(p[u"subnetMask"].toString()));
            line(2, QStringLiteral("default gateway: %1").arg(orNone(p[u"gateway"])));
            line(2, QStringLiteral("DNS server: %1").arg(orNone(p[u"dns"])));
            const QJsonArray ports = p[u"ports"].toArray();
            line(2, QStringLiteral("ports: %1, %2, %3")
                        .arg(ports[0].toInteger())
                        .arg(ports[1].toInteger())
                        .arg(ports[2].toInteger()));
            line(2, QStringLiteral("frame count: %1").arg(p[u"frameCount"].toInteger()));
            line(2, QStringLiteral("table image address: %1").arg(p[u"tableImageAddress"].toString()));
            line(2, QStringLiteral("OPC UA block address: %1").arg(p[u"opcUaBlockAddress"].toString()));
        }
    }
    if (r.contains(u"bank2")) {
        const QJsonObject b = r[u"bank2"].toObject();
        line(0, QStringLiteral("bank2.bin: %1 bytes").arg(b[u"size"].toInteger()));
        for (const QJsonValue &fv : b[u"frames"].toArray()) {
            const QJsonObject f = fv.toObject();
            QString s = QStringLiteral("frame %1: %2, identifier %3 (%4)")
                            .arg(f[u"slot"].toInteger())
                            .arg(f[u"direction"].toString(), f[u"identifier"].toString(), f[u"format"].toString());
            // Only send frames carry flags, so the presence of this key chooses between time and
            // time-out.
            if (f.contains(u"flags")) {
                QStringList flags;
                for (const QJsonValue &n : f[u"flags"].toArray())
                    flags << n.toString();
                // A send frame with no trigger flags prints "flags none".
                s += QStringLiteral(", flags %1").arg(flags.isEmpty() ? QStringLiteral("none") : flags.join(u' '));
                s += QStringLiteral(", time %1 ms").arg(f[u"time"].toInteger());
            } else {
                s += QStringLiteral(", time-out %1 ms").arg(f[u"timeOut"].toInteger());
            }
            QStringList positions;
            for (const QJsonValue &p : f[u"bytes"].toArray())
                positions << (p.isNull() ? QStringLiteral("None") : QString::number(p.toInteger()));
            s += QStringLiteral(", %1 data bytes").arg(f[u"dim"].toInteger());
            // With Dim 0 the " at" list is left out.
            if (!positions.isEmpty())
                s += QStringLiteral(" at %1").arg(positions.join(QStringLiteral(", ")));
            line(2, s);
        }
        if (b.contains(u"opcUa")) {
            const QJsonObject o = b[u"opcUa"].toObject();
            line(2, QStringLiteral("OPC UA server: port %1, %2 variables at %3")
                        .arg(o[u"port"].toInteger())
                        .arg(o[u"variableCount"].toInteger())
                        .arg(o[u"variablesAddress"].toString()));
            const QJsonValue ntp = o[u"ntpServer"];
            // An unreadable NTP text prints "unreadable", an empty one prints "none", and any
            // other text is quoted.
            line(2, QStringLiteral("NTP server: %1 at %2, poll time %3")
                        .arg(ntp.isNull() ? QStringLiteral("unreadable")
                                          : ntp.toString().isEmpty() ? QStringLiteral("none")
                                                                     : u'"' + ntp.toString() + u'"',
                             o[u"ntpAddress"].toString())
                        .arg(o[u"ntpPollTime"].toInteger()));
            // When the records were not read the key is absent, toArray gives an empty array, and
            // no variable lines are printed.
            for (const QJsonValue &vv : o[u"variables"].toArray()) {
                const QJsonObject v = vv.toObject();
                const QJsonValue name = v[u"name"];
                line(2, QStringLiteral("variable %1: %2, position %3, length %4, %5, name %6 at %7")
                            .arg(v[u"index"].toInteger())
                            .arg(v[u"type"].isNull() ? QStringLiteral("unknown type %1").arg(v[u"typeCode"].toInteger())
                                                     : v[u"type"].toString())
                            .arg(v[u"position"].toInteger())
                            .arg(v[u"length"].toInteger())
                            .arg(v[u"access"].toString(),
                                 name.isNull() ? QStringLiteral("unreadable") : u'"' + name.toString() + u'"',
                                 v[u"nameAddress"].toString()));
            }
        }
    }
    return t;
}
