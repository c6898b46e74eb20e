/*
 * Reads number text with one template for UTF-16 and UTF-8 input and for 32- or 64-bit limits. The
 * 32-bit entries parse against the 32-bit magnitude and then narrow the result. numberText,
 * inRange and the IPv4 readers build on parseNumberText. splitIpv4 cuts trimmed text at its first
 * three dots, and ipv4Address packs the four accepted parts, the first as the highest byte.
 */
#include "common/NumberText.h"

#include <QtNumeric>

#include <limits>
#include <type_traits>

namespace {

// Returns -1 for anything that is not a digit of `base`; hexadecimal letters may be either case.
int digitValue(char32_t u, int base)
{
    int v = -1;
    if (u >= U'0' && u <= U'9')
        v = int(u - U'0');
    else if (base == 16 && u >= U'a' && u <= U'f')
        v = int(u - U'a') + 10;
    else if (base == 16 && u >= U'A' && u <= U'F')
        v = int(u - U'A') + 10;
    return v;
}

// The one grammar for both widths and both kinds of text: `maxMagnitude` is
// the largest positive value. Units are compared by code, so a byte of UTF-8
// outside ASCII breaks the rule as the character it belongs to would.
template <typename Unit>
std::optional<qint64> parseNumber(const Unit *text, qsizetype n, quint64 maxMagnitude)
{
    // Going through the unsigned type keeps UTF-8 bytes above 127 from turning negative, so they
    // fail every digit and sign test.
    const auto at = [text](qsizetype i) { return char32_t(std::make_unsigned_t<Unit>(text[i])); };
    qsizetype i = 0;
    while (i < n && at(i) == U' ')
        ++i;

    bool negative = false;
    // The sign comes before the base prefix: "-$10" is -16, while "$-10" fails because '-' is not
    // a digit.
    if (i < n && (at(i) == U'+' || at(i) == U'-')) {
        negative = at(i) == U'-';
        ++i;
    }

    int base = 10;
    if (i < n && at(i) == U'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && at(i) == U'0' && (at(i + 1) == U'x' || at(i + 1) == U'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (at(i) == U'x' || at(i) == U'X')) {
        base = 16;
        ++i;
    }

    // Text with no digits left fails: "", "  ", "-" and "0x" all return nothing. A lone "0" is
    // decimal, since "0x" needs two characters.
    if (i == n)
        return std::nullopt;

    // Up to nine decimal digits fit every range: no overflow to watch. These
    // are nearly all the numbers the files hold.
    if (base == 10 && n - i <= 9) {
        qint64 value = 0;
        for (; i < n; ++i) {
            const char32_t u = at(i);
            if (u < U'0' || u > U'9')
                return std::nullopt;
            value = value * 10 + qint64(u - U'0');
        }
        return negative ? -value : value;
    }

    // Accumulate unsigned and stop before the magnitude leaves the range.
    const quint64 limit = negative ? maxMagnitude + 1 : maxMagnitude;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(at(i), base);
        // For "$80000000" at 32 bits, seven digits give 0x8000000, the eighth multiplies it to
        // 0x80000000, and that exceeds 0x7FFFFFFF, so nothing is returned.
        if (d < 0 || qMulOverflow(value, quint64(base), &value) || value + quint64(d) > limit)
            return std::nullopt;
        value += quint64(d);
    }
    // Two's complement: the negated magnitude is the value, -2^63 included.
    return negative ? qint64(0 - value) : qint64(value);
}

constexpr quint64 Max32 = quint64(std::numeric_limits<qint32>::max());
constexpr quint64 Max64 = quint64(std::numeric_limits<qint64>::max());

std::optional<qint32> narrow(std::optional<qint64> v)
{
    // The value was already held to the 32-bit range, so the cast never changes it.
    return v ? std::optional<qint32>(qint32(*v)) : std::nullopt;
}

} // namespace

std::optional<qint32> parseNumberText(QStringView text)
{
    return narrow(parseNumber(text.utf16(), text.size(), Max32));
}

std::optional<qint64> parseNumberText64(QStringView text)
{
    return parseNumber(text.utf16(), text.size(), Max64);
}

std::optional<qint32> parseNumberText(std::string_view utf8)
{
    return narrow(parseNumber(utf8.data(), qsizetype(utf8.size()), Max32));
}

std::optional<qint64> parseNumberText64(std::string_view utf8)
{
    return parseNumber(utf8.data(), qsizetype(utf8.size()), Max64);
}

qint32 numberText(QStringView text, qint32 fallback)
{
    return parseNumberText(text).value_or(fallback);
}

bool inRange(QStringView text, qint32 low, qint32 high)
{
    const std::optional<qint32> v = parseNumberText(text);
    return v && *v >= low && *v <= high;
}

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin).toString();
}

IpAddressParts splitIpv4(QStringView text)
{
    IpAddressParts result;
    QString rest = trimBlanks(text);
    // Fewer than three dots returns with ok false and only the parts found so far.
    for (int k = 0; k < 3; ++k) {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0)
            return result;
        result.parts[k] = trimBlanks(QStringView(rest).left(dot));
        rest = trimBlanks(QStringView(rest).mid(dot + 1));
    }
    // Extra dots stay in the last part: in "1.2.3.4.5" it is "4.5", which is not number text, so
    // ok becomes false.
    result.parts[3] = rest;

    result.ok = true;
    for (const QString &part : result.parts) {
        // The fallback -1 rejects text that is not a number in the same test as negatives; "0x10"
        // is accepted as 16.
        const qint32 v = numberText(part, -1);
        if (v < 0 || v > 255)
            result.ok = false;
    }
    return result;
}

std::optional<quint32> ipv4Address(QStringView text)
{
    const IpAddressParts split = splitIpv4(text);
    if (!split.ok)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : split.parts)
        address = (address << 8) | quint32(numberText(part, 0));
    return address;
}

Ipv4Scope ipv4Scope(quint32 address)
{
    if (address == 0)
        return Ipv4Scope::Unspecified;
    if (address == 0xFFFFFFFFu)
        return Ipv4Scope::Broadcast;
    if ((address >> 28) == 0xE)
        return Ipv4Scope::Multicast;
    return Ipv4Scope::Host;
}
