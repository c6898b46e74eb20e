#pragma once
// The boot protocol between the updater and the gateway: one UDP datagram per
// request, one per reply, stop-and-wait. Every datagram is a 16-byte header,
// a payload and a CRC-32 (crc32Of) over both; all numbers little-endian. The layout is
// written out in docs/update-protocol.md; these functions are its only
// encoder and decoder, and they never read past the bytes they are given.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace UpdateProtocol {

inline constexpr quint16 Magic = 0x5547;          // bytes "GU"
inline constexpr quint8 Version = 1;
inline constexpr qsizetype HeaderSize = 16;
inline constexpr qsizetype CrcSize = 4;
inline constexpr qsizetype MaxPayload = 1024;     // one chunk; a whole datagram stays under 1500
inline constexpr qsizetype MaxDatagram = HeaderSize + MaxPayload + CrcSize;
inline constexpr quint32 DeviceMemorySize = 0x100000; // 1 MiB; device address = offset
inline constexpr quint16 DefaultBootPort = 2008;

// Request types; a reply carries the request's type with ReplyFlag set.
enum Command : quint8 {
    Hello = 0x01,    // -> memory size, largest payload
    Write = 0x02,    // payload = bytes to store at address
    Read = 0x03,     // length = bytes wanted from address; reply payload = those bytes
    Commit = 0x04,   // payload = u32 length, u32 CRC-32 of memory[address, address+length)
    GoToApp = 0x05,  // make the committed writes live, leave the boot loader and start the application
    Switch = 0x06,   // make the committed writes live and stay in the boot loader
    ReadLive = 0x07, // as Read, from the live memory; touches neither memory nor a run in progress
    ChecksumLive = 0x08, // payload = u32 length; reply payload = u32 CRC-32 of live[address, address+length)
};
inline constexpr quint8 ReplyFlag = 0x80;

// The status byte of a reply (0 in requests).
enum Status : quint8 {
    Ok = 0,
    BadVersion = 1,
    UnknownCommand = 2,
    OutOfRange = 3,   // address + length beyond the device memory
    BadLength = 4,    // length or payload size not allowed for the command
    CrcMismatch = 5,  // Commit: the memory does not hold what the updater sent
    StorageFailed = 6, // GoToApp/Switch: the device could not keep its memory; the old one stays live
    Uncommitted = 7,  // GoToApp/Switch: bytes were written but not committed; nothing becomes live
};

struct Packet
{
    quint8 type = 0;        // Command, with ReplyFlag in replies
    quint8 status = Ok;
    quint32 sequence = 0;   // echoed by the reply; a retry reuses it
    quint32 address = 0;
    quint16 length = 0;     // Read: bytes wanted; otherwise the payload size
    QByteArray payload;

    bool isReply() const { return type & ReplyFlag; }
    quint8 command() const { return type & ~ReplyFlag; }
};

enum class DecodeError {
    None,
    TooShort,     // fewer bytes than header + CRC
    BadMagic,
    BadSize,      // datagram size does not match header + payload size + CRC
    BadChecksum,
    BadVersion,   // well-formed, but a version this side does not speak
};

struct Decoded
{
    DecodeError error = DecodeError::None;
    Packet packet;   // valid when error is None; header fields also for BadVersion
    bool ok() const { return error == DecodeError::None; }
};

// Serialises a packet; the payload must not exceed MaxPayload (it is cut there).
QByteArray encode(const Packet &packet);

// Parses one datagram of any length, trusting nothing in it.
Decoded decode(QByteArrayView datagram);

// Requests, as the updater sends them.
Packet helloRequest(quint32 sequence);
Packet writeRequest(quint32 sequence, quint32 address, QByteArrayView data);
Packet readRequest(quint32 sequence, quint32 address, quint16 length);
Packet readLiveRequest(quint32 sequence, quint32 address, quint16 length);
Packet checksumLiveRequest(quint32 sequence, quint32 address, quint32 length);
Packet commitRequest(quint32 sequence, quint32 address, quint32 length, quint32 crc);
Packet goToAppRequest(quint32 sequence);
Packet switchRequest(quint32 sequence);

// The payload of the Hello reply (8 bytes) and of the Commit request (8 bytes).
struct HelloInfo
{
    quint32 memorySize = 0;
    quint16 maxPayload = 0;
};
inline constexpr qsizetype HelloPayloadSize = 8;
inline constexpr qsizetype CommitPayloadSize = 8;
QByteArray encodeHello(const HelloInfo &info);
std::optional<HelloInfo> decodeHello(QByteArrayView payload); // nothing when the size is wrong
struct CommitInfo
{
    quint32 length = 0;
    quint32 crc = 0;
};
std::optional<CommitInfo> decodeCommit(QByteArrayView payload);

// A reply to `request` with the given status and payload.
Packet replyTo(const Packet &request, Status status, QByteArray payload = {});

// Short English names for messages and the simulator's log.
QString statusText(quint8 status);
QString commandName(quint8 command);
QString decodeErrorText(DecodeError error);
// A device address as messages show it: "0x07000".
QString addressText(quint32 address);

} // namespace UpdateProtocol
