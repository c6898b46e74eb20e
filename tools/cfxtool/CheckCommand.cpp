// cfxtool check DIR: runs each editor's data check over the files of a
// configuration folder and prints one line per failing file.

#include "model/ConfigurationCheck.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"

#include <QFileInfo>
#include <QTextStream>

int runCheck(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: cfxtool check DIR\n";
        return 2;
    }
    if (!QFileInfo(args.first()).isDir()) {
        err << args.first() << ": not a folder\n";
        return 2;
    }
    LanguageTable texts;
    texts.reset();
    const QStringList lines = checkConfigurationFolder(args.first(), texts);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString &line : lines)
        out << line << '\n';
    return lines.isEmpty() ? 0 : 1;
}
