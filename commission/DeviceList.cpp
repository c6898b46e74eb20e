/*
 * Turns text into device endpoints and device lists. parseEndpoint splits ADDR[:PORT] into a host
 * and an optional port, accepts only numeric IPv4 (through ipv4Address) or IPv6 literals, then
 * asks deviceAddressRefusal whether the address may be used. parseDeviceList decodes a devices
 * file as UTF-8, skips blank and # lines, parses each other line as an endpoint followed by a
 * folder, and stops at the first bad line. readDeviceList reads the file, bounded by
 * MaxDeviceListBytes, before parsing it. A list that names the same address and port twice is
 * refused through duplicateDevice.
 */
#include "commission/DeviceList.h"

#include "commission/CommissionJob.h"
#include "common/NumberText.h"
#include "language/LanguageTable.h"
#include "update/UpdateJobReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace {

// An empty view is false, so "" never counts as a number; only ASCII 0 to 9 pass.
bool isDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Dotted IPv4 as the update window reads it.
std::optional<QHostAddress> parseIPv4(QStringView text)
{
    const std::optional<quint32> address = ipv4Address(text);
    return address ? std::optional<QHostAddress>(QHostAddress(*address)) : std::nullopt;
}

std::optional<QHostAddress> parseIPv6(QStringView text)
{
    // Hex digits, colons and an IPv4 tail only: no scope names, no host names.
    if (!text.contains(u':'))
        return std::nullopt;
    // The character whitelist runs before setAddress, so anything outside hex digits, colons and
    // dots is refused even where setAddress would accept it; "fe80::1%eth0" fails on the '%'.
    for (QChar c : text)
        if (!(c.isDigit() || c == u':' || c == u'.' || (c.toLower() >= u'a' && c.toLower() <= u'f')))
            return std::nullopt;
    QHostAddress a;
    if (!a.setAddress(text.toString()) || a.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return a;
}

std::optional<quint16> parsePort(QStringView text)
{
    // At most five digits, so toUInt never sees long input; leading zeros pass ("02008" is 2008),
    // while "0" and "70000" are refused by the range check.
    if (!isDigits(text) || text.size() > 5)
        return std::nullopt;
    const uint n = text.toUInt();
    if (n < 1 || n > 0xFFFF)
        return std::nullopt;
    return quint16(n);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QString DeviceEndpoint::text() const
{
    const QString a = address.toString();
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]:%2").arg(a).arg(port)
                                                               : QStringLiteral("%1:%2").arg(a).arg(port);
}

std::optional<DeviceEndpoint> parseEndpoint(const QString &text, QString *error)
{
    // The reason is written only when the caller passed somewhere to put it.
    auto refuse = [&](const QString &why) -> std::optional<DeviceEndpoint> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QStringView t(text);
    QStringView host = t;
    QStringView port;
    bool bracketed = false;
    // Three shapes: "[host]" with an optional ":port"; exactly one colon, read as "host:port";
    // anything else (no colon, or several as in a bare "::1") is the whole host with the default
    // port.
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0)
            return refuse(QStringLiteral("\"%1\" lacks the closing ].").arg(text));
        // For "[::1]:2008", close is 4, so the host is "::1", rest is ":2008" and the port is
        // "2008".
        host = t.mid(1, close - 1);
        const QStringView rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return refuse(QStringLiteral("\"%1\" has text after the ].").arg(text));
            port = rest.mid(1);
            if (port.isEmpty())
                return refuse(QStringLiteral("\"%1\" names no port after the colon.").arg(text));
        }
        bracketed = true;
    } else if (t.count(u':') == 1) {
        const qsizetype colon = t.indexOf(u':');
        host = t.left(colon);
        port = t.mid(colon + 1);
        if (port.isEmpty())
            return refuse(QStringLiteral("\"%1\" names no port after the colon.").arg(text));
    }

    DeviceEndpoint e;
    // With no port written, e.port keeps the default it was built with.
    if (!port.isEmpty()) {
        const auto p = parsePort(port);
        if (!p)
            return refuse(QStringLiteral("\"%1\" is not a port (1 to 65535).").arg(port.toString()));
        e.port = *p;
    }
    const auto four = bracketed ? std::nullopt : parseIPv4(host);
    const auto six = four ? std::nullopt : parseIPv6(host);
    if (!four && !six)
        return refuse(QStringLiteral("\"%1\" is not a numeric IPv4 or IPv6 address.").arg(host.toString()));
    e.address = four ? *four : *six;
    // The function-local static is built once, on the first call; C++ makes that initialization
    // thread-safe.
    static const LanguageTable texts = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    if (const QString why = deviceAddressRefusal(e.address, texts); !why.isEmpty())
        return refuse(why + u'.');
    return e;
}

DeviceListRead parseDeviceList(const QByteArray &bytes, const QString &baseDir, const QString &shownName)
{
    DeviceListRead r;
    // The error flag is checked after the whole conversion, so a single invalid byte anywhere
    // refuses the file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        r.error = QStringLiteral("%1 is not UTF-8 text.").arg(shownName);
        return r;
    }
    // A leading byte-order mark is dropped so the first line's address parses.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = QStringView(lines[i]);
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Line numbers count the skipped blank and comment lines too, so messages match the line
        // in an editor.
        const int number = int(i + 1);
        auto lineError = [&](const QString &why) { r.error = QStringLiteral("%1 line %2: %3").arg(shownName).arg(number).arg(why); };

        qsizetype split = 0;
        while (split < line.size() && !isBlank(line[split]))
            ++split;
        const QString address = line.left(split).toString();
        const QString dir = line.mid(split).trimmed().toString();
        if (dir.isEmpty()) {
            lineError(QStringLiteral("names no configuration folder after the address."));
            // The first bad line ends the parse; the devices read so far remain in r.devices, but
            // the error makes ok() false.
            return r;
        }
        QString why;
        const auto endpoint = parseEndpoint(address, &why);
        if (!endpoint) {
            lineError(why);
            return r;
        }
        DeviceEntry entry;
        entry.line = number;
        entry.endpoint = *endpoint;
        entry.configuration = dir;
        // A relative DIR is resolved against baseDir and cleaned: baseDir "/srv/list" with
        // "../cfg" gives "/srv/cfg".
        entry.configurationPath = QDir::cleanPath(QDir(baseDir).absoluteFilePath(dir));
        r.devices.append(entry);
    }
    // A file holding only blanks and comments is refused.
    if (r.devices.isEmpty()) {
        r.error = QStringLiteral("%1 names no device.").arg(shownName);
        return r;
    }
    r.error = duplicateDevice(r.devices, shownName);
    return r;
}

DeviceListRead readDeviceList(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const FileRead read = readBoundedFile(path, MaxDeviceListBytes);
    if (!read.ok()) {
        DeviceListRead r;
        r.error = QStringLiteral("The devices file %1").arg(read.error);
        return r;
    }
    // Relative folders are taken from the folder holding the devices file.
    return parseDeviceList(read.data, QFileInfo(path).absolutePath(), shown);
}

QString duplicateDevice(const QList<DeviceEntry> &devices, const QString &shownName)
{
    // Keyed by the address as IPv4 where it is an IPv4-mapped IPv6 one, and the port.
    QHash<QString, int> seen;
    for (const DeviceEntry &d : devices) {
        bool isV4 = false;
        const quint32 v4 = d.endpoint.address.toIPv4Address(&isV4);
        const QString key = (isV4 ? QHostAddress(v4) : d.endpoint.address).toString() + u'/' + QString::number(d.endpoint.port);
        const auto it = seen.constFind(key);
        if (it != seen.cend())
            return QStringLiteral("%1 line %2: the device %3 is already named on line %4.")
                .arg(shownName)
                .arg(d.line)
                .arg(d.endpoint.text())
                .arg(*it);
        // The first line naming a key is kept, so the message cites the earlier line and the later
        // one.
        seen.insert(key, d.line);
    }
    return {};
}
