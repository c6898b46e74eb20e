#pragma once
// The devices a commissioning run updates: one ADDR[:PORT] on the command
// line, or a devices file of lines "ADDR[:PORT] DIR".
//
// Addresses are numeric literals only (dotted IPv4 read as the update window
// reads it, see ipv4Address, or IPv6 written as "::1" or "[::1]:PORT"):
// nothing is ever looked up by name. A list is
// checked whole before anything is sent: a bad line or a device named twice
// (same address and port, the default port filled in) refuses the list.

#include "update/UpdateProtocol.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

struct DeviceEndpoint
{
    QHostAddress address;
    quint16 port = UpdateProtocol::DefaultBootPort;

    // "192.168.2.205:2008", "[::1]:2008".
    QString text() const;
};

// Parses ADDR[:PORT]; on failure nothing, with the reason in `error`.
std::optional<DeviceEndpoint> parseEndpoint(const QString &text, QString *error = nullptr);

struct DeviceEntry
{
    int line = 0;                 // 1-based line of the devices file (0 on the command line)
    DeviceEndpoint endpoint;
    QString configuration;        // DIR as written
    QString configurationPath;    // DIR made absolute against the list's folder
};

struct DeviceListRead
{
    QList<DeviceEntry> devices;
    QString error;                // empty when the list can be used; else names the line and the reason
    bool ok() const { return error.isEmpty(); }
};

// The largest devices file read; anything bigger is not a list someone wrote.
inline constexpr qint64 MaxDeviceListBytes = 4 * 1024 * 1024;

// Parses the text of a devices file; relative DIRs are taken from `baseDir`,
// `shownName` names the file in messages.
DeviceListRead parseDeviceList(const QByteArray &text, const QString &baseDir, const QString &shownName);

// Reads and parses the devices file `path` (a regular file of at most MaxDeviceListBytes).
DeviceListRead readDeviceList(const QString &path);

// The first device named twice, as a message naming both lines; empty when none.
QString duplicateDevice(const QList<DeviceEntry> &devices, const QString &shownName);
