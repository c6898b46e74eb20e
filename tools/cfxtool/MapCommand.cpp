// cfxtool map DIR [--json]: the data array's integrity warnings and errors,
// one per line as "<kind>: <text>", or the whole map as JSON. Exit 1 when
// there is an error (a configuration the compile refuses is one, given as
// "compile-refused: <reason>"), 2 when a table file cannot be read or on bad usage.

#include "datamap/DataMap.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"

#include <QFileInfo>
#include <QTextStream>

int runMap(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    QStringList rest = args;
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    if (rest.size() != 1 || rest.first().startsWith(u'-')) {
        err << "usage: cfxtool map DIR [--json]\n";
        return 2;
    }
    if (!QFileInfo(rest.first()).isDir()) {
        err << rest.first() << ": not a folder\n";
        return 2;
    }
    ConfigurationAccess access;
    if (!openConfiguration(access, rest.first(), ConfigurationAccess::Read, err))
        return 2;
    const DataMap::Analysis analysis = DataMap::analyseFolder(rest.first());
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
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
