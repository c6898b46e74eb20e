#pragma once
// The real ICMP echo client. On Linux it uses an unprivileged datagram ICMP
// socket where the system allows one, else a raw socket; when neither is
// allowed every send reports CannotSend. On Windows it uses the system's echo API.
// Targets are numeric IPv4 addresses: no name is ever looked up.

#include "update/Reachability.h"

#include <QtGlobal>

class IcmpEchoClient : public EchoClient
{
public:
    IcmpEchoClient();
    ~IcmpEchoClient() override;
    IcmpEchoClient(const IcmpEchoClient &) = delete;
    IcmpEchoClient &operator=(const IcmpEchoClient &) = delete;

    SendStatus send(const QString &target, const QByteArray &payload) override;
    int waitReply(int maxMs) override;

    static constexpr int MaxPayload = 1024;

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
    int m_pendingReply = 0;
#else
    bool openSocket();
    int m_fd = -1;
    bool m_raw = false;
    quint32 m_target = 0; // network order
    quint16 m_id = 0;
    quint16 m_sequence = 0;
#endif
};
