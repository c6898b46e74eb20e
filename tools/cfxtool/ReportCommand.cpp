// cfxtool report DIR FILE.pdf: the commissioning report of a configuration
// folder (FILE `-`: on standard output). Exit 0 when written, 1 when the PDF
// cannot be written, 2 on bad usage or when a table or image cannot be read.
// The PDF needs QtGui: this command alone runs a QGuiApplication, on the
// offscreen platform unless one is asked for.

#include "datamap/Report.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"

#include <QDir>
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
    if (args.size() != 2 || args[0].startsWith(u'-') || (args[1].startsWith(u'-') && args[1] != QLatin1String("-"))) {
        err << "usage: cfxtool report DIR FILE.pdf\n";
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        err << args[0] << ": not a folder\n";
        return 2;
    }
    LanguageTable texts;
    texts.reset();
    if (args[1] != QLatin1String("-") && isConfigurationFile(args[0], args[1])) {
        err << texts.text(3702).arg(QDir::toNativeSeparators(args[1])) << '\n';
        return 1;
    }
    ConfigurationAccess access;
    if (!openConfiguration(access, args[0], ConfigurationAccess::Read, err))
        return 1;
    if (const auto unreadable = reportInputProblem(args[0])) {
        err << *unreadable << '\n';
        return 2;
    }
    QByteArray pdf;
    if (const auto failure = renderReport(args[0], pdf, texts)) {
        err << *failure << '\n';
        return 2;
    }
    if (const auto failure = writeOutput(args[1], pdf)) {
        err << args[1] << ": " << *failure << '\n';
        return 1;
    }
    return 0;
}
