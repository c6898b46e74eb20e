// cfxtool: the command-line companion of the configurator, for build scripts
// and translators. It calls the same core functions the windows use.

#include "tools/cfxtool/Commands.h"

#include "common/FileAccess.h"
#include "language/LanguageTable.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {

struct Command
{
    std::function<int(const QStringList &)> run;
    const char *usage;
};

const std::map<QString, Command> &commands()
{
    static const std::map<QString, Command> all = {
        {QStringLiteral("lang"), {runLang, "lang FILE      print the texts a language file sets, as <index>=<text>"}},
        {QStringLiteral("check"), {runCheck, "check DIR      run the editors' data checks over the files of DIR"}},
        {QStringLiteral("compile"), {runCompile, "compile DIR    compile the configuration folder DIR into DIR/bin/bank1.bin and bank2.bin"}},
        {QStringLiteral("inspect"), {runInspect, "inspect DIR [--json]  decode the images in DIR/bin, in words or as JSON"}},
        {QStringLiteral("export-csv"), {runExportCsv, "export-csv DIR TABLE FILE  write table TABLE (opcua, receive, send) of DIR to the CSV file FILE"}},
        {QStringLiteral("import-csv"), {runImportCsv, "import-csv DIR TABLE FILE  replace the rows of table TABLE of DIR with those of the CSV file FILE"}},
        {QStringLiteral("update"), {runUpdate, "update DIR --device ADDR[:PORT] | --devices FILE [--jobs N]  compile and update devices"}},
        {QStringLiteral("import-dbc"), {runImportDbc, "import-dbc FILE DIR [--receive SEL] [--send SEL] [--node NAME] [--byte-order little|big] [--json]\n"
                                                      "                 import the messages of a CAN database into the tables of DIR"}},
        {QStringLiteral("report"), {runReport, "report DIR FILE.pdf  write the commissioning report of DIR as PDF"}},
        {QStringLiteral("map"), {runMap, "map DIR [--json]  the data array's warnings and errors, or its whole map as JSON"}},
        {QStringLiteral("replay"), {runReplay, "replay DIR LOG [--byte-order little|big] [--csv OUT] [--json] [--at SECONDS] [--dbc FILE]\n"
                                               "                 replay a CAN log (candump -l, .asc) through DIR: what the variables read"}},
    };
    return all;
}

int usage()
{
    QTextStream err(stderr);
    err << "usage: cfxtool COMMAND [ARGS]\n\ncommands:\n";
    for (const auto &[name, command] : commands())
        err << "  " << command.usage << '\n';
    return 2;
}

} // namespace

std::optional<QString> writeOutput(const QString &path, const QByteArray &bytes)
{
    if (path != QLatin1String("-"))
        return saveFileAtomically(path, bytes);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout) != 0)
        return QStringLiteral("standard output cannot be written");
    return std::nullopt;
}

bool openConfiguration(ConfigurationAccess &access, const QString &dir, ConfigurationAccess::Mode mode, QTextStream &err)
{
    LanguageTable texts;
    texts.reset();
    if (const auto busy = access.open(dir, mode, texts)) {
        err << dir << ": " << *busy << '\n';
        return false;
    }
    return true;
}

int main(int argc, char *argv[])
{
    const auto app = argc > 1 && qstrcmp(argv[1], "report") == 0 ? reportApplication(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const auto found = commands().find(args.takeFirst());
    if (found == commands().end())
        return usage();
    return found->second.run(args);
}
