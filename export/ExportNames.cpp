/*
 * Turns the tables' free text into identifiers, keeps each name once by adding a count, and
 * renders a left-out row as one line of the language table: the subject with its row and name,
 * then the reason.
 */
#include "export/ExportNames.h"

#include "language/LanguageTable.h"

#include <algorithm>

namespace Export {

namespace {

bool isIdentifierCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

enum Text { TxtVariableRow = 3620, TxtReceiveRow = 3621, TxtSendRow = 3622 };

} // namespace

QString identifierOf(const QString &text, const QString &fallback)
{
    QString out;
    out.reserve(text.size() + 1);
    for (const QChar c : text.trimmed())
        out.append(isIdentifierCharacter(c) ? c : u'_');
    // For example "3 Speed" becomes "3_Speed", then "_3_Speed".
    if (!out.isEmpty() && out[0].isDigit())
        out.prepend(u'_');
    // " - " trims to "-", which becomes "_", so the fallback is returned; an empty text gives the
    // fallback too.
    const bool onlyBlanks = std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c == u'_'; });
    return onlyBlanks ? fallback : out;
}

QString takeUnique(const QString &name, QSet<QString> &taken)
{
    QString candidate = name;
    // The count starts at 2, so the first repeat of "Speed" is "Speed_2".
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = name + QStringLiteral("_%1").arg(n);
    taken.insert(candidate);
    return candidate;
}

QString leftOutText(const LeftOut &leftOut, const LanguageTable &texts)
{
    const int subject = leftOut.table == Table::Variables ? TxtVariableRow
                        : leftOut.table == Table::Receive ? TxtReceiveRow
                                                          : TxtSendRow;
    QString reason = texts.text(leftOut.reason);
    // Only a non-null argument fills the reason's %1.
    if (!leftOut.argument.isNull())
        reason = reason.arg(leftOut.argument);
    // The subject text takes the row number as %1 and the name as %2.
    return texts.text(subject).arg(QString::number(leftOut.row), leftOut.name) + QStringLiteral(": ") + reason;
}

} // namespace Export
