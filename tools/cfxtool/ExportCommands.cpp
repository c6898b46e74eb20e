// cfxtool export-dbc DIR FILE [--node NAME] [--byte-order little|big] and
// cfxtool export-nodeset DIR FILE [--namespace-uri URI]: the configuration in
// DIR as a CAN database for the bus side and as an OPC UA NodeSet for the
// server side, from the rows the compiler takes.
//
// FILE is written through the safe writer (`-`: standard output; a file of the
// configuration itself is refused). What is left out is listed on standard
// error, one line each; a summary goes to standard output (to standard error
// when FILE is `-`). Exit 0 when everything is exported, 3 when some rows are
// left out (the rest is written), 2 when the configuration cannot be read, 1
// on bad usage or when FILE is refused or cannot be written.

#include "export/DbcExport.h"
#include "export/NodeSetExport.h"
#include "language/LanguageTable.h"
#include "model/ConfigurationAccess.h"
#include "tools/cfxtool/Commands.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

constexpr int TxtOwnFile = 3702;

struct ExportArgs
{
    QString folder;
    QString file;
    QHash<QString, QString> options; // option name (with "--") -> value
};

// DIR FILE and options, each given once, that take a value; nothing on bad usage.
std::optional<ExportArgs> exportArgs(const QStringList &args, const QStringList &known)
{
    ExportArgs a;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            positional.append(arg);
            continue;
        }
        if (!known.contains(arg) || a.options.contains(arg) || i + 1 >= args.size())
            return std::nullopt;
        a.options.insert(arg, args[++i]);
    }
    if (positional.size() != 2)
        return std::nullopt;
    a.folder = positional[0];
    a.file = positional[1];
    return a;
}

struct ExportRun
{
    QTextStream err{stderr};
    LanguageTable texts;
    ConfigurationAccess access;
    DataMap::TakenRows rows;

    ExportRun()
    {
        err.setEncoding(QStringConverter::Utf8);
        texts.reset();
    }

    // Reads the rows of the folder, held against writers; the exit code on failure.
    std::optional<int> read(const ExportArgs &a)
    {
        if (a.file != QLatin1String("-") && isConfigurationFile(a.folder, a.file)) {
            err << texts.text(TxtOwnFile).arg(QDir::toNativeSeparators(a.file)) << '\n';
            return 1;
        }
        if (!QFileInfo(a.folder).isDir()) {
            err << a.folder << ": not a folder\n";
            return 2;
        }
        if (!openConfiguration(access, a.folder, ConfigurationAccess::Read, err))
            return 2;
        DataMap::MapFiles files = DataMap::loadMapFiles(a.folder);
        if (files.failure) {
            err << QDir::toNativeSeparators(a.folder) << ": " << *files.failure << '\n';
            return 2;
        }
        rows = std::move(files.rows);
        return std::nullopt;
    }

    // Writes FILE, lists what was left out, prints the summary; the exit code.
    int finish(const ExportArgs &a, const QByteArray &text, const QList<Export::LeftOut> &leftOut, const QString &summary)
    {
        if (const auto error = writeOutput(a.file, text)) {
            err << QDir::toNativeSeparators(a.file) << ": " << *error << '\n';
            return 1;
        }
        for (const Export::LeftOut &l : leftOut)
            err << "left out " << Export::leftOutText(l, texts) << '\n';
        if (a.file == QLatin1String("-")) {
            err << summary << '\n';
        } else {
            QTextStream out(stdout);
            out << summary << '\n';
        }
        return leftOut.isEmpty() ? 0 : 3;
    }
};

} // namespace

int runExportDbc(const QStringList &args)
{
    constexpr const char *Usage = "usage: cfxtool export-dbc DIR FILE [--node NAME] [--byte-order little|big]\n";
    const auto a = exportArgs(args, {QStringLiteral("--node"), QStringLiteral("--byte-order")});
    DbcExport::Options options;
    const QString order = a ? a->options.value(QStringLiteral("--byte-order"), QStringLiteral("little")) : QString();
    if (a) {
        options.node = a->options.value(QStringLiteral("--node"), options.node);
        options.order = order == QLatin1String("big") ? DbcExport::ArrayOrder::Big : DbcExport::ArrayOrder::Little;
    }
    ExportRun run;
    if (!a || (order != QLatin1String("little") && order != QLatin1String("big"))) {
        run.err << Usage;
        return 1;
    }
    if (!DbcExport::isNodeName(options.node)) {
        run.err << options.node << ": not a node name (a letter or _, then letters, digits and _; not "
                << DbcExport::BusNode << ")\n";
        return 1;
    }
    if (const auto failed = run.read(*a))
        return *failed;
    const DbcExport::Result result = DbcExport::exportDbc(run.rows, options);
    return run.finish(*a, result.text, result.leftOut,
                      QStringLiteral("%1 messages, %2 variable signals, %3 raw bytes; %4 left out")
                          .arg(result.messages)
                          .arg(result.variableSignals)
                          .arg(result.rawSignals)
                          .arg(result.leftOut.size()));
}

int runExportNodeSet(const QStringList &args)
{
    constexpr const char *Usage = "usage: cfxtool export-nodeset DIR FILE [--namespace-uri URI]\n";
    const auto a = exportArgs(args, {QStringLiteral("--namespace-uri")});
    ExportRun run;
    if (!a || (a->options.contains(QStringLiteral("--namespace-uri")) && a->options.value(QStringLiteral("--namespace-uri")).trimmed().isEmpty())) {
        run.err << Usage;
        return 1;
    }
    if (const auto failed = run.read(*a))
        return *failed;
    const QString name = QFileInfo(QDir(a->folder).absolutePath()).fileName();
    const QString uri = a->options.value(QStringLiteral("--namespace-uri"), NodeSetExport::defaultNamespaceUri(name));
    const NodeSetExport::Result result = NodeSetExport::exportNodeSet(run.rows.variables, uri);
    return run.finish(*a, result.text, result.refused,
                      QStringLiteral("%1 variables; %2 left out").arg(result.variables).arg(result.refused.size()));
}
