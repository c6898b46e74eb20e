// cfxtool diff A B [--json]: what differs between two configurations, each a
// configuration folder or a folder of images (bank1.bin, bank2.bin), compared
// as the device gets them; see diff/ConfigurationDiff.h.
//
// Exit codes as diff's: 0 the same, 1 they differ, 2 either side cannot be
// read or the command line is wrong.

#include "diff/ConfigurationDiff.h"
#include "tools/cfxtool/Commands.h"
#include "tools/cfxtool/JsonError.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

int runDiff(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    QStringList rest = args;
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    auto fail = [&](const QString &why) {
        err << "cfxtool diff: " << why << '\n';
        err.flush();
        if (json)
            printJsonError(why);
        return 2;
    };
    if (rest.size() != 2 || rest[0].startsWith(u'-') || rest[1].startsWith(u'-')) {
        err << "usage: cfxtool diff A B [--json]   (A, B: configuration folders or folders of bank1.bin and bank2.bin)\n";
        err.flush();
        return json ? (printJsonError(QStringLiteral("usage: cfxtool diff A B [--json]")), 2) : 2;
    }

    // A configuration is read in one state of its tables.
    ConfigurationAccess access[2];
    ContentRead side[2];
    for (int i = 0; i < 2; ++i) {
        if (QFileInfo(rest[i]).isDir() && !isImageFolder(rest[i])) {
            QString busy;
            QTextStream reason(&busy);
            if (!openConfiguration(access[i], rest[i], ConfigurationAccess::Read, reason))
                return fail(busy.trimmed());
        }
        side[i] = readContent(rest[i]);
        if (!side[i].ok())
            return fail(side[i].error);
    }

    const QList<ConfigurationChange> changes = compareContents(*side[0].content, *side[1].content);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (json) {
        QJsonArray list;
        for (const ConfigurationChange &c : changes)
            list.append(changeJson(c));
        out << QJsonDocument(QJsonObject{{QStringLiteral("equal"), changes.isEmpty()}, {QStringLiteral("changes"), list}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
    } else {
        for (const ConfigurationChange &c : changes)
            out << changeLine(c) << '\n';
    }
    return changes.isEmpty() ? 0 : 1;
}
