#pragma once
// ParGen.xml: the gateway's network settings, the CAN bit rate and the NTP
// server of one configuration.
//
//   <Par_Gen><OPC_UA_Server_IP1>192</OPC_UA_Server_IP1> ... 22 elements ...
//   </Par_Gen><!--SW_VERSION = 1.001-->
//
// Values are kept as the text the user typed; the check, not the field,
// refuses what is not a number in range. The reader takes the first top-level
// node as the parameter element whatever it is, and each value on its own.

#include "common/XmlFile.h"

#include <QString>
#include <array>
#include <optional>

struct CommunicationSettings
{
    static constexpr int BaudrateCount = 10;
    static constexpr int DefaultBaudrate = 9; // "1000K"
    static constexpr int NoBaudrate = -1;     // the list shows no selection

    std::array<QString, 4> ip{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("10")};
    std::array<QString, 4> mask{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0")};
    std::array<QString, 4> gateway{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("1")};
    bool gatewayEnabled = false;
    std::array<QString, 4> dns{QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8")};
    bool dnsEnabled = false;
    QString port = QStringLiteral("4840");
    int baudrate = DefaultBaudrate; // list index 0..9, or NoBaudrate
    QString ntpServer;
    QString ntpPollTime;

    bool operator==(const CommunicationSettings &) const = default;
};

// The item texts of the bit-rate list, by index; they are not translated.
const std::array<QString, CommunicationSettings::BaudrateCount> &baudrateNames();

struct CommunicationSettingsLoad
{
    CommunicationSettings values;   // defaults where the file or an element is missing
    XmlLoadResult file;

    // The file is there but was not read: the window and the check say so.
    bool failed() const { return file.failed(); }
    QString reason() const { return file.reason; }
};

CommunicationSettingsLoad loadParGen(const QString &path);
CommunicationSettings parGenFromDocument(const pugi::xml_document &doc);

// The data check: the text index of the first failing value, or nothing when all pass.
std::optional<int> checkSettings(const CommunicationSettings &values);

QByteArray parGenDocument(const CommunicationSettings &values);
// Replaces the file atomically; returns the system's reason on failure.
std::optional<QString> saveParGen(const QString &path, const CommunicationSettings &values);
