// cfxtool lang FILE: what a language file sets, for translators.
//
// Loads FILE as the program does (defaults, then the file) and prints every
// index a line stored, ascending, as <index>=<text> with \\ \r \n \t escaped.
// Lines that began with "STR" but were ignored are listed on stderr.

#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"

#include <QTextStream>

#include <set>

namespace {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

int runLang(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    if (args.size() != 1) {
        err << "usage: cfxtool lang FILE\n";
        return 2;
    }

    LanguageTable table;
    table.reset();
    const LanguageFileReport report = table.applyFile(args.first());
    if (!report.opened) {
        err << args.first() << ": " << report.error << '\n';
        return 2;
    }

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    const std::set<int> stored(report.storedIndices.begin(), report.storedIndices.end());
    for (const int index : stored)
        out << index << '=' << escaped(table.text(index)) << '\n';
    for (const LanguageFileReport::Ignored &line : report.ignored)
        err << "line " << line.line << ": ignored: " << line.reason << '\n';
    return 0;
}
