// cfxtool map DIR [--json]: the data array's integrity warnings and errors,
// one per line as "<kind>: <text>", or the whole map as JSON. Exit 1 when
// there is an error (a configuration the compile refuses is one, given as
// "compile-refused: <reason>"), 2 when a table file cannot be read or on bad usage.

#include "datamap/DataMap.h"
#include "model/ConfigurationAccess.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"
#include "tools/cfxtool/JsonError.h"

#include <QFileInfo>
#include <QTextStream>

int runMap(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    QStringList rest = args;
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    // With --json the reason goes to standard error, and standard output stays JSON.
    const auto fail = [&](const QString &reason) {
        err << reason << '\n';
        err.flush();
        if (json)
            printJsonError(reason);
        return 2;
    };
    if (rest.size() != 1 || rest.first().startsWith(u'-'))
        return fail(QStringLiteral("usage: cfxtool map DIR [--json]"));
    if (!QFileInfo(rest.first()).isDir())
        return fail(rest.first() + QStringLiteral(": not a folder"));
    ConfigurationAccess access;
    {
        LanguageTable texts;
        texts.reset();
        if (const auto busy = access.open(rest.first(), ConfigurationAccess::Read, texts))
            return fail(rest.first() + QStringLiteral(": ") + *busy);
    }
    const DataMap::Analysis analysis = DataMap::analyseFolder(rest.first());
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (analysis.failure && json)
        return fail(*analysis.failure);
    if (analysis.failure) {
        out << *analysis.failure << '\n';
        return 2;
    }
    if (json) {
        out << DataMap::mapJson(analysis.map, analysis.issues, analysis.refusal);
    } else {
        LanguageTable texts;
        texts.reset();
        for (const QString &line : DataMap::issueLines(analysis.issues, texts))
            out << line << '\n';
        if (analysis.refusal)
            out << "compile-refused: " << *analysis.refusal << '\n';
    }
    return analysis.hasError() ? 1 : 0;
}
