/*
 * Runs a boot-protocol session as a list of steps. start, startReading or startChecksums fills
 * m_steps, and begin opens a UDP socket. sendCurrent then sends each step, and only accept moves
 * on, once the matching reply arrives. One request is in flight at a time, and the single-shot
 * timer resends it under the same sequence number until the retries run out. m_current, m_attempt
 * and m_sequence tie sends, replies and timeouts together. Every run ends in finish, which closes
 * the socket and emits finished; error paths set the error through fail first.
 */
#include "update/UpdaterEngine.h"

#include "common/Checksum.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QtEndian>
#include <QTimer>
#include <QUdpSocket>

using namespace UpdateProtocol;

UpdaterEngine::UpdaterEngine(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Single-shot, because sendCurrent restarts the timer for every send and accept stops it once
    // a reply is taken.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &UpdaterEngine::onTimeout);
}

UpdaterEngine::~UpdaterEngine() = default;

void UpdaterEngine::buildSteps(const UpdaterJob &job)
{
    m_steps.clear();
    m_total = 0;
    m_highestAddress = 0;
    // Hello always comes first, so m_steps is never empty here and the last() check below is safe.
    // It has no operation index, so it triggers no operationStarted.
    m_steps.append(Step{Hello, -1, 0, {}, 0, 0, 0});

    // A small write outside the image: written, then committed on its own.
    auto smallWrite = [&](int op, quint32 address, const QByteArray &bytes) {
        // The small writes carry progressBytes 0, so they never count towards m_total or progress.
        for (qsizetype at = 0; at < bytes.size(); at += MaxPayload)
            m_steps.append(Step{Write, op, address + quint32(at), bytes.mid(at, MaxPayload), 0, 0, 0});
        m_steps.append(Step{Commit, op, address, {}, quint32(bytes.size()), crc32Of(bytes), 0});
        m_highestAddress = qMax(m_highestAddress, quint64(address) + quint64(bytes.size()));
    };

    for (int i = 0; i < job.operations.size(); ++i) {
        const UpdaterOperation &op = job.operations[i];
        const qsizetype size = op.data.size();
        // Example: a 2500-byte image at 0x07000 gives writes at 0x07000 (1024 bytes), 0x07400
        // (1024) and 0x07800 (452), then one Commit over all 2500 bytes.
        for (qsizetype at = 0; at < size; at += MaxPayload) {
            const QByteArray chunk = op.data.mid(at, MaxPayload);
            m_steps.append(Step{Write, i, op.startAddress + quint32(at), chunk, 0, 0, chunk.size()});
        }
        // The device checks this CRC over the whole range, not per chunk, so a lost or wrong chunk
        // shows up at Commit.
        m_steps.append(Step{Commit, i, op.startAddress, {}, quint32(size), crc32Of(op.data), 0});
        m_total += size;
        // Kept as 64 bits so that address plus size cannot wrap. The Hello reply is later checked
        // against it.
        m_highestAddress = qMax(m_highestAddress, quint64(op.startAddress) + quint64(size));
        if (op.writeCss)
            smallWrite(i, op.addressCss, QByteArray(1, char(op.commandCss)));
        if (op.writeInternalData)
            smallWrite(i, op.widAddress, op.widData);
        if (op.readBack) {
            for (qsizetype at = 0; at < size; at += MaxPayload) {
                const QByteArray chunk = op.data.mid(at, MaxPayload);
                // data holds the expected bytes here; accept compares the reply with it instead of
                // sending it.
                m_steps.append(Step{Read, i, op.startAddress + quint32(at), chunk, 0, 0, chunk.size()});
            }
            m_total += size;
        }
        if (op.goToAppAfter)
            m_steps.append(Step{GoToApp, i, 0, {}, 0, 0, 0});
    }
    // The device makes the writes live at GoToApp; a job that ends without one ends with Switch.
    if (m_steps.last().command != GoToApp)
        m_steps.append(Step{Switch, -1, 0, {}, 0, 0, 0});
}

void UpdaterEngine::start(const UpdaterJob &job, const QHostAddress &device, quint16 port)
{
    Q_ASSERT(!m_running);
    // Any bytes read by an earlier startReading are dropped, so readBack() is empty after a write
    // job.
    buildSteps(job);
    m_readBack.clear();
    begin(device, port);
}

void UpdaterEngine::startReading(const QList<Range> &ranges, const QHostAddress &device, quint16 port)
{
    Q_ASSERT(!m_running);
    m_steps.clear();
    m_total = 0;
    m_highestAddress = 0;
    m_readBack = QList<QByteArray>(ranges.size());
    for (int i = 0; i < ranges.size(); ++i) {
        const Range &r = ranges[i];
        m_readBack[i].reserve(r.length);
        for (quint32 at = 0; at < r.length; at += MaxPayload) {
            // Example: a 2500-byte range gives ReadLive lengths 1024, 1024 and 452. Each reply is
            // appended to m_readBack[i] in step order.
            const quint16 length = quint16(qMin<quint32>(MaxPayload, r.length - at));
            // Both progressBytes and readLength get the chunk length, so progress counts the bytes
            // read.
            m_steps.append(Step{ReadLive, i, r.address + at, {}, 0, 0, length, length});
        }
        m_total += r.length;
    }
    begin(device, port);
}

void UpdaterEngine::startChecksums(const QList<Range> &ranges, const QHostAddress &device, quint16 port)
{
    Q_ASSERT(!m_running);
    m_steps.clear();
    m_total = 0;
    m_highestAddress = 0;
    m_readBack.clear();
    m_checksums = QList<quint32>(ranges.size());
    for (int i = 0; i < ranges.size(); ++i)
        m_steps.append(Step{ChecksumLive, i, ranges[i].address, {}, ranges[i].length, 0, 0, 0});
    begin(device, port);
}

void UpdaterEngine::begin(const QHostAddress &device, quint16 port)
{
    m_device = device;
    m_port = port;
    m_error = Error::None;
    m_errorString.clear();
    m_done = 0;
    m_current = 0;
    m_attempt = 0;
    // A random starting sequence, so replies left over from an earlier run are unlikely to match.
    // sendCurrent increments it before the first send.
    m_sequence = QRandomGenerator::global()->generate();
    m_running = true;
    if (m_steps.isEmpty()) {
        // Deferred even when there is nothing to do, so finished() never arrives before start
        // returns.
        QTimer::singleShot(0, this, [this] { finish(true); });
        return;
    }

    // Drops any socket left from before; finish normally leaves m_socket null.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    // A device is spoken to directly: no proxy, and no asking the system for one
    // (that query costs more than a whole verify of a device).
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QUdpSocket::readyRead, this, &UpdaterEngine::onReadyRead);
    // The local socket must match the device's address family; port 0 lets the system choose a
    // free port.
    const QHostAddress any = device.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4;
    if (!m_socket->bind(any, 0)) {
        const QString why = m_socket->errorString();
        // Reported from the event loop for the same reason as the empty case above.
        QTimer::singleShot(0, this, [this, why] { fail(Error::Socket, QStringLiteral("Cannot open a UDP socket: %1").arg(why)); });
        return;
    }
    emit progress(0, m_total);
    QTimer::singleShot(0, this, &UpdaterEngine::sendCurrent);
}

void UpdaterEngine::sendCurrent()
{
    if (!m_running)
        return;
    const Step &s = m_steps[m_current];
    if (m_attempt == 0) {
        // A new sequence number only for the first attempt at a step. Retries reuse it, so a late
        // reply to an earlier attempt still matches.
        ++m_sequence;
        // Emitted once, when the first step of a new operation is sent. The small writes and
        // read-back steps share the operation index, so they do not emit it again.
        if (s.operation >= 0 && (m_current == 0 || m_steps[m_current - 1].operation != s.operation))
            emit operationStarted(s.operation);
    }
    Packet p;
    switch (s.command) {
    case Hello: p = helloRequest(m_sequence); break;
    case Write: p = writeRequest(m_sequence, s.address, s.data); break;
    case Read: p = readRequest(m_sequence, s.address, quint16(s.data.size())); break;
    case ReadLive: p = readLiveRequest(m_sequence, s.address, s.readLength); break;
    case ChecksumLive: p = checksumLiveRequest(m_sequence, s.address, s.commitLength); break;
    case Commit: p = commitRequest(m_sequence, s.address, s.commitLength, s.commitCrc); break;
    case GoToApp: p = goToAppRequest(m_sequence); break;
    case Switch: p = switchRequest(m_sequence); break;
    }
    // A failed send counts as a lost datagram: the timeout resends it.
    m_socket->writeDatagram(encode(p), m_device, m_port);
    m_timer->start(m_timing.replyTimeoutMs);
}

void UpdaterEngine::onTimeout()
{
    if (!m_running)
        return;
    // With the default Timing (4 retries, 500 ms), a step is sent 5 times and fails about 2.5 s
    // after its first send.
    if (m_attempt < m_timing.retries) {
        ++m_attempt;
        sendCurrent();
        return;
    }
    const Step &s = m_steps[m_current];
    const QString where = QStringLiteral("%1:%2").arg(m_device.toString()).arg(m_port);
    // A failure on the first step means no reply was ever taken. For a write job that step is
    // Hello.
    if (m_current == 0)
        fail(Error::Unreachable, QStringLiteral("The device at %1 does not answer.").arg(where));
    else
        fail(Error::Timeout, QStringLiteral("The device at %1 stopped answering (%2 at %3).").arg(where, commandName(s.command), addressText(s.address)));
}

void UpdaterEngine::onReadyRead()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // Reading one byte more than MaxDatagram means an oversized datagram is not cut to exactly
        // the largest legal size.
        const QNetworkDatagram in = m_socket->receiveDatagram(MaxDatagram + 1);
        if (!m_running || !in.isValid())
            continue;
        // Only the device's own answer to the request in flight counts; anything
        // else (late replies to earlier attempts, strangers) is ignored.
        if (quint16(in.senderPort()) != m_port || !in.senderAddress().isEqual(m_device, QHostAddress::ConvertV4MappedToIPv4))
            continue;
        const Decoded d = decode(in.data());
        // decode keeps the header fields for BadVersion. A matching sequence therefore means the
        // device answered this request in a version this side does not speak.
        if (d.error == DecodeError::BadVersion && d.packet.sequence == m_sequence) {
            fail(Error::Refused, QStringLiteral("The device speaks another version of the update protocol."));
            return;
        }
        // The reply must also echo the current step's command, so a reply to another step's
        // request with the same sequence is ignored.
        if (!d.ok() || !d.packet.isReply() || d.packet.sequence != m_sequence
            || d.packet.command() != m_steps[m_current].command)
            continue;
        // accept may call finish, which sets m_socket to null and ends this loop.
        accept(d.packet);
    }
}

void UpdaterEngine::accept(const Packet &reply)
{
    const Step &s = m_steps[m_current];
    if (reply.status != Ok) {
        fail(Error::Refused, QStringLiteral("The device refused %1 at %2: %3.").arg(commandName(s.command), addressText(s.address), statusText(reply.status)));
        return;
    }
    if (s.command == Hello) {
        const auto info = decodeHello(reply.payload);
        if (!info) {
            fail(Error::Refused, QStringLiteral("The device's answer to hello is malformed."));
            return;
        }
        // Example: an image of 0x10000 bytes at 0xF8000 ends at 0x108000, above a 0x100000 memory,
        // so the job stops before any write.
        if (m_highestAddress > info->memorySize) {
            fail(Error::TooSmall, QStringLiteral("The device memory (%1 bytes) cannot hold the images (up to %2).").arg(info->memorySize).arg(addressText(quint32(m_highestAddress))));
            return;
        }
    } else if (s.command == ReadLive) {
        if (reply.payload.size() != s.readLength) {
            fail(Error::Refused, QStringLiteral("The device answered %1 bytes at %2 instead of %3.").arg(reply.payload.size()).arg(addressText(s.address)).arg(s.readLength));
            return;
        }
        m_readBack[s.operation] += reply.payload;
    } else if (s.command == ChecksumLive) {
        if (reply.payload.size() != 4) {
            fail(Error::Refused, QStringLiteral("The device answered a checksum of %1 bytes at %2.").arg(reply.payload.size()).arg(addressText(s.address)));
            return;
        }
        m_checksums[s.operation] = qFromLittleEndian<quint32>(reply.payload.constData());
    } else if (s.command == Read) {
        if (reply.payload != s.data) {
            qsizetype at = 0;
            // Finds the first differing byte. Example: at 0x07000 with a difference at index 5,
            // the message names 0x07005. A short reply stops the scan at its end.
            while (at < reply.payload.size() && at < s.data.size() && reply.payload[at] == s.data[at])
                ++at;
            fail(Error::ReadBackMismatch, QStringLiteral("Read-back mismatch at %1: the device holds other bytes than the image.").arg(addressText(s.address + quint32(at))));
            return;
        }
    }

    // The timer must stop before the next step, or a pending timeout would resend the wrong
    // request.
    m_timer->stop();
    m_done += s.progressBytes;
    if (s.progressBytes)
        emit progress(m_done, m_total);
    m_attempt = 0;
    if (++m_current == m_steps.size()) {
        finish(true);
        return;
    }
    sendCurrent();
}

void UpdaterEngine::fail(Error error, const QString &text)
{
    m_error = error;
    m_errorString = text;
    finish(false);
}

void UpdaterEngine::finish(bool ok)
{
    m_timer->stop();
    m_running = false;
    if (m_socket) {
        m_socket->close();
        // Deleted later, because finish can run inside the socket's own readyRead handler.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit finished(ok);
}
