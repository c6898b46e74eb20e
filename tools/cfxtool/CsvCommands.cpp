// cfxtool export-csv DIR TABLE FILE and cfxtool import-csv DIR TABLE FILE:
// one of the tables of the configuration folder DIR (TABLE: opcua, receive or
// send) to and from a CSV file, through the same code as the table windows.
//
// export-csv writes FILE (UTF-8 with a byte-order mark, CRLF; `-` for standard
// output, a file of the configuration itself refused) and prints "<N> rows"
// (on stderr when FILE is `-`); import-csv replaces the table file's rows with FILE's, checks
// them with the table's own check, writes the table file as OK does (creating
// it when missing) and prints "<N> rows". A refused file changes nothing.
// Exit 0 on success; 1 when a file cannot be read or written, or FILE is
// refused (its problems on stderr, one a line after the file's name, each
// with its file line and the table row it would fill); 2 on bad usage.

#include "common/FileAccess.h"
#include "exchange/TableExchange.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

struct CsvArgs
{
    QDir dir;
    const TableKind *kind = nullptr;
    QString file;
};

std::optional<CsvArgs> csvArgs(const char *command, const QStringList &args, QTextStream &err)
{
    if (args.size() != 3) {
        err << "usage: cfxtool " << command << " DIR TABLE FILE   (TABLE: opcua, receive or send)\n";
        return std::nullopt;
    }
    if (!QFileInfo(args[0]).isDir()) {
        err << args[0] << ": not a folder\n";
        return std::nullopt;
    }
    const TableKind *kind = tableKind(args[1]);
    if (!kind) {
        err << args[1] << ": not a table (opcua, receive or send)\n";
        return std::nullopt;
    }
    return CsvArgs{QDir(args[0]), kind, args[2]};
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

enum Text { TxtOwnFile = 3702 };

} // namespace

int runExportCsv(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    const auto a = csvArgs("export-csv", args, err);
    if (!a)
        return 2;
    LanguageTable texts;
    texts.reset();
    if (a->file != QLatin1String("-") && isConfigurationFile(a->dir.path(), a->file)) {
        err << texts.text(TxtOwnFile).arg(shown(a->file)) << '\n';
        return 1;
    }
    ConfigurationAccess access;
    if (!openConfiguration(access, a->dir.path(), ConfigurationAccess::Read, err))
        return 1;
    const QString tablePath = a->dir.filePath(QLatin1String(a->kind->fileName));
    RuleTable table = a->kind->format.emptyTable();
    const TableLoad load = loadTableKind(*a->kind, tablePath, table);
    if (load.failed()) {
        err << shown(tablePath) << ": " << load.reason() << '\n';
        return 1;
    }
    if (load.droppedRows(a->kind->format) > 0)
        err << shown(tablePath) << ": the file holds " << load.fileRows << " rows; the table takes the first "
            << a->kind->format.rows << '\n';
    if (const auto error = writeOutput(a->file, exportCsv(table, a->kind->format))) {
        err << shown(a->file) << ": " << *error << '\n';
        return 1;
    }
    if (a->file == QLatin1String("-"))
        err << exportedRowCount(table) << " rows\n";
    else
        QTextStream(stdout) << exportedRowCount(table) << " rows\n";
    return 0;
}

int runImportCsv(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    const auto a = csvArgs("import-csv", args, err);
    if (!a)
        return 2;
    const RegularFileRead read = readRegularFile(a->file, MaxFileBytes);
    if (!read.ok()) {
        err << shown(a->file) << ": " << regularFileReason(read, MaxFileBytes) << '\n';
        return 1;
    }
    const QByteArray &csv = read.bytes;
    LanguageTable texts;
    texts.reset();
    RuleTable table = a->kind->format.emptyTable();
    const TableImport import = importCsv(csv, *a->kind, table, texts);
    if (import.failed()) {
        // One line a problem, each naming the file, as compilers do.
        for (const QString &line : importProblemsMessage(import, *a->kind, texts).split(u'\n'))
            err << shown(a->file) << ": " << line << '\n';
        return 1;
    }
    ConfigurationAccess access;
    if (!openConfiguration(access, a->dir.path(), ConfigurationAccess::Change, err))
        return 1;
    const QString tablePath = a->dir.filePath(QLatin1String(a->kind->fileName));
    if (const auto error = saveTable(tablePath, table, a->kind->format)) {
        err << shown(tablePath) << ": " << *error << '\n';
        return 1;
    }
    QTextStream(stdout) << import.rows << " rows\n";
    return 0;
}
