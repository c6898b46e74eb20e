#pragma once
// A loopback UDP port that nothing listens on, for a device under test to take.

#include <QHostAddress>
#include <QUdpSocket>

// 0 when no port could be had.
inline quint16 freePort()
{
    QUdpSocket socket;
    return socket.bind(QHostAddress::LocalHost, 0) ? socket.localPort() : 0;
}
