/*
 * Simulates the device side of the update protocol over two memory images, a working one that
 * Writes fill and a live one the application runs from. handle() decodes a datagram and passes
 * sound requests to serve(), which switches on the command. GoToApp and Switch go through
 * makeLive, which copies working to live only when no written byte is left uncommitted and the
 * optional store succeeds. SimulatorServer feeds each received datagram through the simulator,
 * sends the reply unless its filter drops it, and reports each valid datagram through served.
 */
#include "update/DeviceSimulator.h"

#include "common/ByteOrder.h"
#include "common/Checksum.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

using namespace UpdateProtocol;

namespace {

// True when [address, address + length) lies inside the memory, without overflow.
bool inside(quint32 address, quint64 length)
{
    // Checking the address first keeps DeviceMemorySize - address from wrapping, and address +
    // length is never formed. For example, address = DeviceMemorySize is inside with length 0 and
    // outside with length 1.
    return address <= DeviceMemorySize && length <= DeviceMemorySize - address;
}

} // namespace

DeviceSimulator::DeviceSimulator()
    : m_memory(qsizetype(DeviceMemorySize), char(0xFF))
    , m_live(m_memory)
    , m_uncommitted(qsizetype(DeviceMemorySize))
{
}

bool DeviceSimulator::setMemory(const QByteArray &bytes)
{
    if (bytes.size() != qsizetype(DeviceMemorySize))
        return false;
    m_memory = bytes;
    m_live = bytes;
    m_uncommitted.fill(false);
    m_pending = false;
    return true;
}

void DeviceSimulator::makeLive(Outcome &out, const Packet &rq)
{
    // A refusal writes a summary, while success leaves it empty; that is how GoToApp and Switch
    // tell the two apart.
    auto refuse = [&](Status status) {
        out.reply = encode(replyTo(rq, status));
        out.summary = QStringLiteral("refused %1: %2").arg(commandName(rq.command()), statusText(status));
    };
    // m_pending is set by any accepted Write; with nothing pending the request is simply answered
    // Ok.
    if (m_pending) {
        // A range written but never committed is not known to be whole: nothing goes live.
        if (m_uncommitted.count(true) > 0)
            return refuse(Uncommitted);
        if (m_store) {
            // The store receives the working memory before it is copied over the live one, so a
            // failure leaves the live memory untouched.
            if (const std::optional<QString> why = m_store(m_memory)) {
                refuse(StorageFailed);
                out.summary += QStringLiteral(" (%1)").arg(*why);
                return;
            }
        }
        m_live = m_memory;
        m_pending = false;
        out.switched = true;
    }
    out.reply = encode(replyTo(rq, Ok));
}

DeviceSimulator::Outcome DeviceSimulator::handle(QByteArrayView datagram)
{
    const Decoded d = decode(datagram);
    if (d.error == DecodeError::BadVersion) {
        // The header is sound, so the sender can be told why.
        Outcome out;
        out.reply = encode(replyTo(d.packet, BadVersion));
        out.summary = QStringLiteral("refused %1: %2").arg(commandName(d.packet.command()), statusText(BadVersion));
        return out;
    }
    if (!d.ok()) {
        // Nothing in it can be trusted, not even the sequence number to answer.
        Outcome out;
        out.summary = QStringLiteral("dropped %1 bytes: %2").arg(datagram.size()).arg(decodeErrorText(d.error));
        return out;
    }
    if (d.packet.isReply()) {
        Outcome out;
        out.summary = QStringLiteral("dropped a reply");
        return out;
    }
    return serve(d.packet);
}

DeviceSimulator::Outcome DeviceSimulator::serve(const Packet &rq)
{
    Outcome out;
    auto refuse = [&](Status status) {
        out.reply = encode(replyTo(rq, status));
        out.summary = QStringLiteral("refused %1 at %2 (%3 bytes): %4")
                          .arg(commandName(rq.command()), addressText(rq.address))
                          .arg(rq.length)
                          .arg(statusText(status));
        return out;
    };

    switch (rq.command()) {
    case Hello:
        // A new run: whatever an earlier, cut run left in the working memory is dropped.
        if (m_pending) {
            m_memory = m_live;
            m_uncommitted.fill(false);
            m_pending = false;
        }
        out.reply = encode(replyTo(rq, Ok, encodeHello({DeviceMemorySize, quint16(MaxPayload)})));
        out.summary = QStringLiteral("hello");
        return out;

    case Write:
        if (rq.payload.isEmpty())
            return refuse(BadLength);
        if (!inside(rq.address, quint64(rq.payload.size())))
            return refuse(OutOfRange);
        // After both checks, the copy stays within m_memory. The written range stays marked
        // uncommitted until a Commit with a matching CRC covers it.
        std::copy(rq.payload.cbegin(), rq.payload.cend(), m_memory.begin() + rq.address);
        out.memoryChanged = true;
        m_uncommitted.fill(true, qsizetype(rq.address), qsizetype(rq.address) + rq.payload.size());
        m_pending = true;
        out.reply = encode(replyTo(rq, Ok));
        out.summary = QStringLiteral("write %1 bytes at %2").arg(rq.payload.size()).arg(addressText(rq.address));
        return out;

    case Read:
    case ReadLive:
        // A read carries no payload and asks for 1 to MaxPayload bytes; Read answers from the
        // working memory, ReadLive from the live one.
        if (!rq.payload.isEmpty() || rq.length == 0 || rq.length > MaxPayload)
            return refuse(BadLength);
        if (!inside(rq.address, rq.length))
            return refuse(OutOfRange);
        out.reply = encode(replyTo(rq, Ok, (rq.command() == Read ? m_memory : m_live).sliced(rq.address, rq.length)));
        out.summary = QStringLiteral("%1 %2 bytes at %3").arg(commandName(rq.command())).arg(rq.length).arg(addressText(rq.address));
        return out;

    case ChecksumLive: {
        if (rq.payload.size() != 4)
            return refuse(BadLength);
        // The payload holds the length as a 32-bit little-endian number; the answer is the CRC-32
        // of that many live bytes from the address, also little-endian.
        const quint32 length = qFromLittleEndian<quint32>(rq.payload.constData());
        if (length == 0)
            return refuse(BadLength);
        if (!inside(rq.address, length))
            return refuse(OutOfRange);
        QByteArray crc;
        appendLittleEndian<quint32>(crc, crc32Of(QByteArrayView(m_live).sliced(rq.address, length)));
        out.reply = encode(replyTo(rq, Ok, crc));
        out.summary = QStringLiteral("checksum-live %1 bytes at %2").arg(length).arg(addressText(rq.address));
        return out;
    }

    case Commit: {
        const auto info = decodeCommit(rq.payload);
        if (!info || info->length == 0)
            return refuse(BadLength);
        if (!inside(rq.address, info->length))
            return refuse(OutOfRange);
        // The CRC is taken over the working memory, so a commit vouches for the bytes written, not
        // the live ones.
        if (crc32Of(QByteArrayView(m_memory).sliced(rq.address, info->length)) != info->crc)
            return refuse(CrcMismatch);
        // Only the committed range is cleared. For example, two 100-byte writes at 0 and 100
        // followed by a commit at 0 of length 100 leave bytes 100 to 199 marked, and makeLive
        // still refuses.
        m_uncommitted.fill(false, qsizetype(rq.address), qsizetype(rq.address) + qsizetype(info->length));
        out.committed = true;
        out.reply = encode(replyTo(rq, Ok));
        out.summary = QStringLiteral("commit %1 bytes at %2").arg(info->length).arg(addressText(rq.address));
        return out;
    }

    case GoToApp:
        makeLive(out, rq);
        // A non-empty summary means makeLive refused; its refusal reply stays and no jump is
        // reported.
        if (!out.summary.isEmpty())
            return out;
        out.wentToApplication = true;
        out.summary = QStringLiteral("go to application");
        return out;

    case Switch:
        makeLive(out, rq);
        if (out.summary.isEmpty())
            out.summary = QStringLiteral("switch");
        return out;
    }
    return refuse(UnknownCommand);
}

SimulatorServer::SimulatorServer(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    m_socket->setProxy(QNetworkProxy::NoProxy); // it answers where the datagrams come from
    connect(m_socket, &QUdpSocket::readyRead, this, &SimulatorServer::readPending);
}

SimulatorServer::~SimulatorServer() = default;

bool SimulatorServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_socket->bind(address, port)) {
        m_error = m_socket->errorString();
        return false;
    }
    return true;
}

quint16 SimulatorServer::port() const
{
    return m_socket->localPort();
}

void SimulatorServer::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        // Read at most one byte more than a valid datagram: larger ones are refused anyway.
        const QNetworkDatagram in = m_socket->receiveDatagram(MaxDatagram + 1);
        if (!in.isValid())
            continue;
        DeviceSimulator::Outcome out = m_device.handle(in.data());
        QString line = QStringLiteral("%1:%2 %3").arg(in.senderAddress().toString()).arg(in.senderPort()).arg(out.summary);
        if (out.reply) {
            // The filter works on a copy, so its changes never reach the out.reply reported
            // through served.
            QByteArray reply = *out.reply;
            if (!m_filter || m_filter(reply))
                m_socket->writeDatagram(reply, in.senderAddress(), quint16(in.senderPort()));
        }
        // Emitted for every valid datagram, whether answered, unanswered or filtered.
        emit served(line, out);
    }
}
