#pragma once
// The one rule by which every window and the compiler turn text into an
// integer, and the dotted IPv4 reader built on it.

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <string_view>

// Number text: optional leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$", "0x", "0X", "x" or "X". Nothing may follow
// (a trailing blank breaks the rule) and the value must fit in a signed 32-bit
// integer. Returns nothing when the text breaks the rule.
std::optional<qint32> parseNumberText(QStringView text);

// The same grammar with the range of a signed 64-bit integer.
std::optional<qint64> parseNumberText64(QStringView text);

// Both over UTF-8 as files hold it, without decoding: every character the
// grammar accepts is ASCII.
std::optional<qint32> parseNumberText(std::string_view utf8);
std::optional<qint64> parseNumberText64(std::string_view utf8);

// The number of the text, or `fallback` when it is not number text.
qint32 numberText(QStringView text, qint32 fallback);

// Whether the text is number text from `low` to `high`, both included.
bool inRange(QStringView text, qint32 low, qint32 high);

// Removes leading and trailing characters whose code is 32 or less.
QString trimBlanks(QStringView text);

struct IpAddressParts
{
    bool ok = false;
    std::array<QString, 4> parts; // trimmed, as typed; meaningful only when ok
};

// Splits dotted IPv4 text into four parts; ok when each is number text 0..255.
// The fourth part takes everything after the third dot, dots included.
IpAddressParts splitIpv4(QStringView text);

// The one reader of dotted IPv4 text: the address (host order) of the four
// parts splitIpv4 accepts, so "192.168.000.010" and "0xC0.168.0.10" name
// 192.168.0.10; nothing for anything else. Names are never looked up.
std::optional<quint32> ipv4Address(QStringView text);

// Whether an address read by ipv4Address names one host. The unspecified
// address, the broadcast address and multicast groups (224.0.0.0/4) do not,
// so none of them can be a device's address.
enum class Ipv4Scope { Host, Unspecified, Broadcast, Multicast };
Ipv4Scope ipv4Scope(quint32 address);
