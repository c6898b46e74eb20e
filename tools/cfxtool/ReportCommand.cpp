// cfxtool report DIR FILE.pdf: the commissioning report of a configuration
// folder. Exit 0 when written, 1 when the PDF cannot be written, 2 on bad usage.
// The PDF needs QtGui: this command alone runs a QGuiApplication, on the
// offscreen platform unless one is asked for.

#include "datamap/Report.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

std::unique_ptr<QCoreApplication> reportApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int runReport(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    if (args.size() != 2 || args[0].startsWith(u'-') || args[1].startsWith(u'-')) {
        err << "usage: cfxtool report DIR FILE.pdf\n";
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        err << args[0] << ": not a folder\n";
        return 2;
    }
    LanguageTable texts;
    texts.reset();
    if (const auto failure = writeReport(args[0], args[1], texts)) {
        err << args[1] << ": " << *failure << '\n';
        return 1;
    }
    return 0;
}
