/*
 * Sends an ICMP echo request to a dotted IPv4 address and reports the size of the matching reply,
 * with a Windows and a POSIX implementation of the same send and waitReply pair. On Windows, the
 * blocking system call in send does the waiting and stores the result for waitReply to hand over
 * once. Elsewhere, send builds the packet itself on an ICMP datagram socket, or a raw one when
 * that cannot be opened. waitReply then polls and filters arriving packets by type, sender,
 * sequence and, on raw sockets, identifier.
 */
#include "update/IcmpEchoClient.h"

#include "common/NumberText.h"
#include "update/Reachability.h"

#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <vector>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace {

// The target in network order.
bool parseIPv4(const QString &target, quint32 &address)
{
    const std::optional<quint32> parsed = ipv4Address(target);
    if (!parsed)
        return false;
    // Converted to network order, as both IcmpSendEcho and sockaddr_in expect.
    address = htonl(*parsed);
    return true;
}

} // namespace

#ifdef Q_OS_WIN

IcmpEchoClient::IcmpEchoClient()
    : m_handle(IcmpCreateFile())
{
}

IcmpEchoClient::~IcmpEchoClient()
{
    if (m_handle != INVALID_HANDLE_VALUE && m_handle)
        IcmpCloseHandle(m_handle);
}

EchoClient::SendStatus IcmpEchoClient::send(const QString &target, const QByteArray &payload)
{
    // Cleared first, so a failed or unanswered send leaves waitReply returning 0.
    m_pendingReply = 0;
    quint32 address = 0;
    if (!parseIPv4(target, address))
        return SendStatus::CannotResolve;
    if (!m_handle || m_handle == INVALID_HANDLE_VALUE)
        return SendStatus::CannotSend;
    const QByteArray data = payload.left(MaxPayload);
    // The buffer holds the reply structure, the echoed data and spare room; 400 is the wait in
    // milliseconds.
    std::vector<char> reply(sizeof(ICMP_ECHO_REPLY) + data.size() + 8 + 64);
    // The system call waits for the reply itself; waitReply hands over its outcome.
    const DWORD count = IcmpSendEcho(m_handle, address, const_cast<char *>(data.constData()), WORD(data.size()), nullptr,
                                     reply.data(), DWORD(reply.size()), 400);
    if (count > 0) {
        const auto *echo = reinterpret_cast<const ICMP_ECHO_REPLY *>(reply.data());
        if (echo->Status == IP_SUCCESS)
            m_pendingReply = echo->DataSize > 0 ? int(echo->DataSize) : 1;
    }
    return SendStatus::Sent;
}

int IcmpEchoClient::waitReply(int)
{
    // maxMs is unused here; the stored outcome is handed out once and then reset.
    return std::exchange(m_pendingReply, 0);
}

#else

namespace {

constexpr quint8 EchoRequest = 8;
constexpr quint8 EchoReply = 0;
constexpr int IcmpHeaderSize = 8;

quint16 internetChecksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    // Sums big-endian 16-bit words, padding an odd last byte with a zero low byte. For example,
    // bytes 01 02 03 give 0x0102 + 0x0300 = 0x0402, and the result is 0xFBFD.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += (quint8(bytes[i]) << 8) | quint8(bytes[i + 1]);
    if (bytes.size() % 2)
        sum += quint8(bytes.back()) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

} // namespace

IcmpEchoClient::IcmpEchoClient()
    : m_id(quint16(QRandomGenerator::global()->generate()))
{
}

IcmpEchoClient::~IcmpEchoClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IcmpEchoClient::openSocket()
{
    if (m_fd >= 0)
        return true;
    // The socket is opened once and reused. The datagram kind is tried first; the raw kind is the
    // fallback, which the system may refuse without extra rights.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    m_raw = false;
    if (m_fd < 0) {
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        m_raw = true;
    }
    return m_fd >= 0;
}

EchoClient::SendStatus IcmpEchoClient::send(const QString &target, const QByteArray &payload)
{
    if (!parseIPv4(target, m_target))
        return SendStatus::CannotResolve;
    if (!openSocket())
        return SendStatus::CannotSend;

    // Drop replies to earlier requests that came in late.
    char drain[2048];
    while (::recv(m_fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }

    // Each request gets a new sequence number, so waitReply skips a late reply to an earlier one.
    ++m_sequence;
    QByteArray packet(IcmpHeaderSize, '\0');
    packet[0] = char(EchoRequest);
    packet[4] = char(m_id >> 8);
    packet[5] = char(m_id & 0xFF);
    packet[6] = char(m_sequence >> 8);
    packet[7] = char(m_sequence & 0xFF);
    packet += payload.left(MaxPayload);
    // The checksum is computed with its own field still zero, then written into bytes 2 and 3.
    const quint16 sum = internetChecksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = m_target;
    const ssize_t sent =
        ::sendto(m_fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    return sent == packet.size() ? SendStatus::Sent : SendStatus::CannotSend;
}

int IcmpEchoClient::waitReply(int maxMs)
{
    if (m_fd < 0)
        return 0;
    pollfd waiter{m_fd, POLLIN, 0};
    // A timeout or poll error gives 0. After that, queued packets are read without blocking until
    // one matches or the queue is empty.
    if (::poll(&waiter, 1, maxMs) <= 0)
        return 0;

    char buffer[4096];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (n <= 0)
            return 0;
        qsizetype offset = 0;
        if (m_raw) {
            // A raw socket hands over the IP header too, and every ICMP packet of the host.
            const int headerSize = (quint8(buffer[0]) & 0x0F) * 4;
            if (n < headerSize + IcmpHeaderSize)
                continue;
            offset = headerSize;
        } else if (n < IcmpHeaderSize) {
            continue;
        }
        const auto *icmp = reinterpret_cast<const quint8 *>(buffer + offset);
        const quint16 id = quint16((icmp[4] << 8) | icmp[5]);
        const quint16 sequence = quint16((icmp[6] << 8) | icmp[7]);
        if (icmp[0] != EchoReply || from.sin_addr.s_addr != m_target || sequence != m_sequence)
            continue;
        if (m_raw && id != m_id)
            continue; // the kernel sets and checks the identifier of datagram sockets
        // The size counts the ICMP header and payload, without any IP header.
        return int(n - offset);
    }
}

#endif
