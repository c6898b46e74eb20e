/*
 * Reads, checks and writes the gateway's communication settings file. parGenFromDocument starts
 * from the struct's defaults and overwrites only the values whose elements are present, so
 * loadParGen returns the defaults when the file could not be read. checkSettings tests the text
 * values in a fixed order and reports the first failure as a text index. parGenDocument writes
 * every value back under one root element followed by the version comment, and saveParGen hands
 * those bytes to an atomic replace.
 */
#include "model/CommunicationSettings.h"

#include "common/NumberText.h"
#include "model/ConfigurationFile.h"
#include "model/Device.h"

namespace {

// Text indices of the check messages.
constexpr int TxtIpOctet1 = 922;
constexpr int TxtMaskOctet1 = 926;
constexpr int TxtGatewayOctet1 = 930;
constexpr int TxtPort = 1136;
constexpr int TxtPollTime = 1092;

constexpr int ReservedPort = 10000;
constexpr int MaxPort = 65535;
constexpr int MaxPollTime = 10'000'000;

// The four elements of each address, in octet order: index k pairs IpElements[k] with ip[k] both
// when reading and when writing.
const char *const IpElements[4] = {"OPC_UA_Server_IP1", "OPC_UA_Server_IP2", "OPC_UA_Server_IP3", "OPC_UA_Server_IP4"};
const char *const MaskElements[4] = {"OPC_UA_Server_SM1", "OPC_UA_Server_SM2", "OPC_UA_Server_SM3", "OPC_UA_Server_SM4"};
const char *const GatewayElements[4] = {"OPC_UA_Server_GAT1", "OPC_UA_Server_GAT2", "OPC_UA_Server_GAT3",
                                        "OPC_UA_Server_GAT4"};
const char *const DnsElements[4] = {"OPC_UA_Server_DNS1", "OPC_UA_Server_DNS2", "OPC_UA_Server_DNS3",
                                    "OPC_UA_Server_DNS4"};
const char *const GatewayEnable = "OPC_UA_Server_EN_GAT";
const char *const DnsEnable = "OPC_UA_Server_EN_DNS";
const char *const Port = "OPC_UA_Server_Port";
const char *const Baudrate = "CAN_BAUDRATE";
const char *const NtpServer = "NTP_Server_URL";
const char *const NtpPollTime = "NTP_Poll_Time";

const char *const Comment = Device::VersionComment;

} // namespace

// Built once on the first call; index k here is the value kept in CommunicationSettings::baudrate.
const std::array<QString, CommunicationSettings::BaudrateCount> &baudrateNames()
{
    static const std::array<QString, CommunicationSettings::BaudrateCount> names{
        QStringLiteral("10K"),  QStringLiteral("20K"),  QStringLiteral("50K"),  QStringLiteral("62.5K"),
        QStringLiteral("100K"), QStringLiteral("125K"), QStringLiteral("250K"), QStringLiteral("500K"),
        QStringLiteral("800K"), QStringLiteral("1000K")};
    return names;
}

CommunicationSettings parGenFromDocument(const pugi::xml_document &doc)
{
    const pugi::xml_node root = configurationRoot(doc);
    CommunicationSettings v;
    // An element missing from the file leaves the field at its default instead of clearing it.
    auto text = [root](const char *name, QString &field) {
        if (const auto found = childText(root, name))
            field = *found;
    };
    for (int k = 0; k < 4; ++k) {
        text(IpElements[k], v.ip[k]);
        text(MaskElements[k], v.mask[k]);
        text(GatewayElements[k], v.gateway[k]);
        text(DnsElements[k], v.dns[k]);
    }
    // Only the exact text "1" enables; any other present text, "true" included, disables, while a
    // missing element keeps the default false.
    if (const auto found = childText(root, GatewayEnable))
        v.gatewayEnabled = *found == u"1";
    if (const auto found = childText(root, DnsEnable))
        v.dnsEnabled = *found == u"1";
    text(Port, v.port);
    if (const auto found = childText(root, Baudrate)) {
        // A text numberText cannot read falls back to DefaultBaudrate (9); a number outside 0..9,
        // say 12, becomes NoBaudrate so the list shows no selection.
        const qint32 index = numberText(*found, CommunicationSettings::DefaultBaudrate);
        v.baudrate = (index >= 0 && index < CommunicationSettings::BaudrateCount) ? index : CommunicationSettings::NoBaudrate;
    }
    text(NtpServer, v.ntpServer);
    text(NtpPollTime, v.ntpPollTime);
    return v;
}

CommunicationSettingsLoad loadParGen(const QString &path)
{
    pugi::xml_document doc;
    CommunicationSettingsLoad result;
    result.file = loadXmlFile(path, doc);
    // Values come only from a parsed document; on a read failure result.file carries the reason
    // and values stay at their defaults.
    if (result.file.loaded())
        result.values = parGenFromDocument(doc);
    return result;
}

std::optional<int> checkSettings(const CommunicationSettings &v)
{
    // IP, mask and gateway octets are checked in that order, and the first octet out of range
    // picks its own message: a bad third IP octet (k = 2) gives 922 + 2 = 924.
    for (int k = 0; k < 4; ++k) {
        if (!inRange(v.ip[k], 0, 255))
            return TxtIpOctet1 + k;
    }
    for (int k = 0; k < 4; ++k) {
        if (!inRange(v.mask[k], 0, 255))
            return TxtMaskOctet1 + k;
    }
    // Gateway octets count only when the gateway is enabled; the DNS octets and the NTP server
    // text are not checked here.
    if (v.gatewayEnabled) {
        for (int k = 0; k < 4; ++k) {
            if (!inRange(v.gateway[k], 0, 255))
                return TxtGatewayOctet1 + k;
        }
    }
    // Port 10000 lies inside 0..65535 but is still refused as reserved.
    if (!inRange(v.port, 0, MaxPort) || numberText(v.port, -1) == ReservedPort)
        return TxtPort;
    if (!inRange(v.ntpPollTime, 0, MaxPollTime))
        return TxtPollTime;
    return std::nullopt;
}

QByteArray parGenDocument(const CommunicationSettings &v)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    // The comment is appended after the root element, so the file ends with it as in the header's
    // example.
    doc.append_child(pugi::node_comment).set_value(Comment);
    // Each value is written as UTF-8 element text in the order below, which puts each enable flag
    // right after its four octets.
    auto put = [&root](const char *name, const QString &text) {
        root.append_child(name).text().set(text.toUtf8().constData());
    };
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    for (int k = 0; k < 4; ++k)
        put(IpElements[k], v.ip[k]);
    for (int k = 0; k < 4; ++k)
        put(MaskElements[k], v.mask[k]);
    for (int k = 0; k < 4; ++k)
        put(GatewayElements[k], v.gateway[k]);
    put(GatewayEnable, flag(v.gatewayEnabled));
    for (int k = 0; k < 4; ++k)
        put(DnsElements[k], v.dns[k]);
    put(DnsEnable, flag(v.dnsEnabled));
    put(Port, v.port);
    // The bit rate is saved as its list index, so NoBaudrate is written as "-1" and reads back as
    // NoBaudrate.
    put(Baudrate, QString::number(v.baudrate));
    put(NtpServer, v.ntpServer);
    put(NtpPollTime, v.ntpPollTime);
    return serializeXml(doc);
}

std::optional<QString> saveParGen(const QString &path, const CommunicationSettings &values)
{
    return saveFileAtomically(path, parGenDocument(values));
}
