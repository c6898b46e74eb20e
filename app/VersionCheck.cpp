/*
 * Turns version texts into comparable integers and decides whether the service's reply offers a
 * newer version than the running one. Both sides go through versionNumber, so a label word before
 * the first blank is skipped on each side. The two sides are then compared as four-digit numbers.
 */
#include "app/VersionCheck.h"

#include "common/NumberText.h"

namespace {
const QString UnknownVersion = QStringLiteral("VER. 0.000");

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only the space character is trimmed; tabs and line ends stay.
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

int versionNumber(const QString &text)
{
    const qsizetype blank = text.indexOf(u' ');
    const QString version = trimSpaces(blank < 0 ? text : text.mid(blank + 1));
    if (version.size() < 5)
        return -1;
    int number = 0;
    // Index 1, the separator, is not examined. For example, "VER. 1.001" becomes "1.001", which
    // gives the digits 1, 0, 0, 1 and the number 1001.
    for (const qsizetype i : {0, 2, 3, 4}) {
        const QChar c = version[i];
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

bool isNewerVersion(const QString &reply, const QString &ownVersion)
{
    const QString folded = trimBlanks(reply.toUpper());
    // The upper-cased, trimmed form is used only for this test, so "ver. 0.000 " also counts as no
    // version.
    if (folded.isEmpty() || folded == UnknownVersion)
        return false;
    const int own = versionNumber(ownVersion);
    const int offered = versionNumber(trimSpaces(reply));
    // When either text has no readable number the answer is false, so a garbled reply never
    // reports a newer version.
    return own != -1 && offered != -1 && offered > own;
}
