// cfxtool inspect DIR [--json]: what the images in DIR/bin hold, in words.
// Exit 0 when both images are whole and consistent, 1 when either is missing,
// truncated or corrupted (what could be read is still shown), 2 on bad usage.

#include "compiler/ImageInspector.h"
#include "compiler/ImageCompiler.h"
#include "tools/cfxtool/Commands.h"

#include <QDir>
#include <QJsonDocument>
#include <QTextStream>

int runInspect(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    QStringList rest = args;
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    if (rest.size() != 1 || rest.first().startsWith(u'-')) {
        err << "usage: cfxtool inspect DIR [--json]\n";
        return 2;
    }

    const ImageInspection inspection = inspectImageFolder(QDir(rest.first()).filePath(QLatin1String(Image::BinFolder)));
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (json) {
        out << QJsonDocument(inspection.report).toJson(QJsonDocument::Indented);
    } else {
        out << inspectionText(inspection);
    }
    out.flush();
    for (const QString &problem : inspection.problems)
        err << "problem: " << problem << '\n';
    return inspection.ok() ? 0 : 1;
}
