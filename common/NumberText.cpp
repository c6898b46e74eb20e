#include "common/NumberText.h"

#include <limits>

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    return v;
}

// The one grammar for both widths: `maxMagnitude` is the largest positive value.
std::optional<qint64> parseNumber(QStringView text, quint64 maxMagnitude)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }

    if (i == n)
        return std::nullopt;

    // Accumulate unsigned and stop before the magnitude leaves the range.
    const quint64 limit = negative ? maxMagnitude + 1 : maxMagnitude;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return std::nullopt;
        if (value > (limit - quint64(d)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(d);
    }
    // Two's complement: the negated magnitude is the value, -2^63 included.
    return negative ? qint64(0 - value) : qint64(value);
}

} // namespace

std::optional<qint32> parseNumberText(QStringView text)
{
    const std::optional<qint64> v = parseNumber(text, quint64(std::numeric_limits<qint32>::max()));
    return v ? std::optional<qint32>(qint32(*v)) : std::nullopt;
}

std::optional<qint64> parseNumberText64(QStringView text)
{
    return parseNumber(text, quint64(std::numeric_limits<qint64>::max()));
}

qint32 numberText(QStringView text, qint32 fallback)
{
    return parseNumberText(text).value_or(fallback);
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

IpAddressParts Split_IP_Address(QStringView text)
{
    IpAddressParts result;
    QString rest = trimBlanks(text);
    for (int k = 0; k < 3; ++k) {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0)
            return result;
        result.parts[k] = trimBlanks(QStringView(rest).left(dot));
        rest = trimBlanks(QStringView(rest).mid(dot + 1));
    }
    result.parts[3] = rest;

    result.ok = true;
    for (const QString &part : result.parts) {
        const qint32 v = numberText(part, -1);
        if (v < 0 || v > 255)
            result.ok = false;
    }
    return result;
}
