/*
 * Encodes and decodes the boot protocol's datagrams. Each datagram is a little-endian header
 * (magic, version, type, sequence, address, length, status, one reserved byte), then the payload,
 * then crc32Of of everything before it. The request builders fill a Packet that encode turns into
 * bytes, and replyTo answers a request by echoing its sequence and address. The hello and commit
 * payloads have their own fixed-size codecs. The text functions turn statuses, commands, decode
 * errors and addresses into words for messages.
 */
#include "update/UpdateProtocol.h"

#include "common/ByteOrder.h"
#include "common/Checksum.h"

#include <initializer_list>

namespace UpdateProtocol {

namespace {

// Field offsets of the header.
constexpr qsizetype OffMagic = 0;
constexpr qsizetype OffVersion = 2;
constexpr qsizetype OffType = 3;
constexpr qsizetype OffSequence = 4;
constexpr qsizetype OffAddress = 8;
constexpr qsizetype OffLength = 12;
constexpr qsizetype OffStatus = 14;
constexpr qsizetype OffReserved = 15;
// The offsets must end exactly at HeaderSize, 16 bytes, so a layout change that leaves a gap or
// overlap stops the build.
static_assert(OffReserved + 1 == HeaderSize);
static_assert(MaxDatagram <= 1472, "one datagram must fit an Ethernet frame unfragmented");
static_assert(MaxPayload <= 0xFFFF);

// The caller has checked that the bytes at `at` are there.
template <typename T>
T get(QByteArrayView in, qsizetype at)
{
    // The read is unaligned, so any offset works.
    return qFromLittleEndian<T>(in.data() + at);
}

} // namespace

QByteArray encode(const Packet &packet)
{
    // A longer payload is cut to MaxPayload rather than refused.
    const QByteArrayView payload = QByteArrayView(packet.payload).first(qMin(packet.payload.size(), MaxPayload));
    QByteArray out;
    out.reserve(HeaderSize + payload.size() + CrcSize);
    appendLittleEndian<quint16>(out, Magic);
    appendLittleEndian<quint8>(out, Version);
    appendLittleEndian<quint8>(out, packet.type);
    appendLittleEndian<quint32>(out, packet.sequence);
    appendLittleEndian<quint32>(out, packet.address);
    // A Read request carries the wanted length without a payload.
    appendLittleEndian<quint16>(out, payload.isEmpty() ? packet.length : quint16(payload.size()));
    appendLittleEndian<quint8>(out, packet.status);
    appendLittleEndian<quint8>(out, 0);
    Q_ASSERT(out.size() == HeaderSize);
    out.append(payload);
    // The checksum covers header and payload and is the last thing appended.
    appendLittleEndian<quint32>(out, crc32Of(out));
    return out;
}

Decoded decode(QByteArrayView datagram)
{
    Decoded d;
    // The shortest datagram is a header and checksum with no payload.
    if (datagram.size() < HeaderSize + CrcSize) {
        d.error = DecodeError::TooShort;
        return d;
    }
    if (get<quint16>(datagram, OffMagic) != Magic) {
        d.error = DecodeError::BadMagic;
        return d;
    }
    const qsizetype payloadSize = datagram.size() - HeaderSize - CrcSize;
    const quint16 length = get<quint16>(datagram, OffLength);
    // The payload is either absent (Read request) or exactly `length` bytes.
    if (payloadSize > MaxPayload || (payloadSize != 0 && payloadSize != length)) {
        d.error = DecodeError::BadSize;
        return d;
    }
    const qsizetype crcAt = datagram.size() - CrcSize;
    // Only magic and length are looked at before the checksum matches.
    if (crc32Of(datagram.first(crcAt)) != get<quint32>(datagram, crcAt)) {
        d.error = DecodeError::BadChecksum;
        return d;
    }
    // Fields are filled before the version test, so a BadVersion result still carries the sender's
    // type, sequence and address.
    Packet &p = d.packet;
    p.type = get<quint8>(datagram, OffType);
    p.sequence = get<quint32>(datagram, OffSequence);
    p.address = get<quint32>(datagram, OffAddress);
    p.length = length;
    p.status = get<quint8>(datagram, OffStatus);
    if (get<quint8>(datagram, OffVersion) != Version) {
        d.error = DecodeError::BadVersion;
        return d;
    }
    // The payload is copied out, so the Packet does not point into `datagram`.
    p.payload = datagram.sliced(HeaderSize, payloadSize).toByteArray();
    return d;
}

QByteArray encodeHello(const HelloInfo &info)
{
    QByteArray out;
    appendLittleEndian<quint32>(out, info.memorySize);
    appendLittleEndian<quint16>(out, info.maxPayload);
    // Two reserved zero bytes make the payload eight bytes: size 4, max payload 2, padding 2.
    appendLittleEndian<quint16>(out, 0);
    Q_ASSERT(out.size() == HelloPayloadSize);
    return out;
}

std::optional<HelloInfo> decodeHello(QByteArrayView payload)
{
    // The size must match exactly; the reserved bytes are not checked.
    if (payload.size() != HelloPayloadSize)
        return std::nullopt;
    return HelloInfo{get<quint32>(payload, 0), get<quint16>(payload, 4)};
}

std::optional<CommitInfo> decodeCommit(QByteArrayView payload)
{
    if (payload.size() != CommitPayloadSize)
        return std::nullopt;
    // Length comes first, then the checksum, in the order commitRequest writes them.
    return CommitInfo{get<quint32>(payload, 0), get<quint32>(payload, 4)};
}

Packet helloRequest(quint32 sequence)
{
    Packet p;
    p.type = Hello;
    p.sequence = sequence;
    return p;
}

namespace {

// A request that carries a payload.
Packet payloadRequest(Command type, quint32 sequence, quint32 address, QByteArray payload)
{
    Packet p;
    p.type = type;
    p.sequence = sequence;
    p.address = address;
    p.payload = std::move(payload);
    // The header length mirrors the payload, which decode requires when a payload is present.
    p.length = quint16(p.payload.size());
    return p;
}

QByteArray littleEndianWords(std::initializer_list<quint32> words)
{
    QByteArray out;
    for (const quint32 w : words)
        appendLittleEndian<quint32>(out, w);
    return out;
}

} // namespace

Packet writeRequest(quint32 sequence, quint32 address, QByteArrayView data)
{
    return payloadRequest(Write, sequence, address, data.toByteArray());
}

Packet readRequest(quint32 sequence, quint32 address, quint16 length)
{
    Packet p;
    p.type = Read;
    p.sequence = sequence;
    p.address = address;
    p.length = length;
    return p;
}

Packet readLiveRequest(quint32 sequence, quint32 address, quint16 length)
{
    Packet p = readRequest(sequence, address, length);
    p.type = ReadLive;
    return p;
}

Packet checksumLiveRequest(quint32 sequence, quint32 address, quint32 length)
{
    // The 32-bit length travels as a four-byte payload, since the header's length field has only
    // 16 bits.
    return payloadRequest(ChecksumLive, sequence, address, littleEndianWords({length}));
}

Packet commitRequest(quint32 sequence, quint32 address, quint32 length, quint32 crc)
{
    return payloadRequest(Commit, sequence, address, littleEndianWords({length, crc}));
}

Packet goToAppRequest(quint32 sequence)
{
    Packet p;
    p.type = GoToApp;
    p.sequence = sequence;
    return p;
}

Packet switchRequest(quint32 sequence)
{
    Packet p;
    p.type = Switch;
    p.sequence = sequence;
    return p;
}

Packet replyTo(const Packet &request, Status status, QByteArray payload)
{
    Packet p;
    // The reply's type is the request's command with ReplyFlag set. The sequence and address are
    // echoed so the requester can match the reply.
    p.type = quint8(request.command() | ReplyFlag);
    p.status = status;
    p.sequence = request.sequence;
    p.address = request.address;
    p.payload = std::move(payload);
    p.length = quint16(p.payload.size());
    return p;
}

QString statusText(quint8 status)
{
    switch (status) {
    case Ok: return QStringLiteral("ok");
    case BadVersion: return QStringLiteral("protocol version not supported");
    case UnknownCommand: return QStringLiteral("unknown command");
    case OutOfRange: return QStringLiteral("address outside the device memory");
    case BadLength: return QStringLiteral("length not allowed");
    case CrcMismatch: return QStringLiteral("written data do not match their checksum");
    case StorageFailed: return QStringLiteral("the device could not keep its memory");
    case Uncommitted: return QStringLiteral("written bytes were not committed");
    }
    // An unknown status is shown by its number, such as "status 42".
    return QStringLiteral("status %1").arg(status);
}

QString commandName(quint8 command)
{
    // ReplyFlag is masked off so a request and its reply share a name. An unknown code is shown in
    // full, flag included, as two hex digits.
    switch (command & ~ReplyFlag) {
    case Hello: return QStringLiteral("hello");
    case Write: return QStringLiteral("write");
    case Read: return QStringLiteral("read");
    case ReadLive: return QStringLiteral("read-live");
    case ChecksumLive: return QStringLiteral("checksum-live");
    case Commit: return QStringLiteral("commit");
    case GoToApp: return QStringLiteral("go-to-application");
    case Switch: return QStringLiteral("switch");
    }
    return QStringLiteral("command 0x%1").arg(command, 2, 16, QLatin1Char('0'));
}

QString decodeErrorText(DecodeError error)
{
    switch (error) {
    case DecodeError::None: return QStringLiteral("ok");
    case DecodeError::TooShort: return QStringLiteral("too short");
    case DecodeError::BadMagic: return QStringLiteral("not a boot protocol datagram");
    case DecodeError::BadSize: return QStringLiteral("size does not match its header");
    case DecodeError::BadChecksum: return QStringLiteral("bad checksum");
    case DecodeError::BadVersion: return QStringLiteral("protocol version not supported");
    }
    return {};
}

QString addressText(quint32 address)
{
    // Always at least five digits, padded but never cut: 0x8000 gives "0x08000" and 0x7A00 gives
    // "0x07A00".
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(5, QLatin1Char('0'));
}

} // namespace UpdateProtocol
