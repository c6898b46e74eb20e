// cfxtool import-dbc FILE DIR [--receive SEL] [--send SEL] [--node NAME]
//                  [--byte-order little|big] [--json]
// Imports the messages of a CAN database into the configuration folder DIR:
// the three table files are loaded, the new rows appended, checked and saved
// as the table windows do on OK, together (a kill leaves all old or all new),
// with the folder held against other writers from the load to the save. Exit 0 when everything selected came in, 3
// when some of it was left out (the rest is written), 2 when FILE cannot be
// read as a database (nothing written), 1 on bad usage or when the folder's
// tables cannot be read or written.

#include "compiler/ImageCompiler.h"
#include "dbc/ImportPlan.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "language/LanguageTable.h"
#include "tools/cfxtool/Commands.h"
#include "tools/cfxtool/JsonError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

using namespace DbcImport;

namespace {

constexpr const char *Usage =
    "usage: cfxtool import-dbc FILE DIR [--receive SEL] [--send SEL] [--node NAME] [--byte-order little|big] [--json]\n"
    "  SEL: all, none, or a comma list of identifiers (decimal or 0x hex) and message names\n";

struct Options
{
    QString file;
    QString folder;
    std::optional<Selection> receive;
    std::optional<Selection> send;
    QString node;
    ArrayOrder order = ArrayOrder::Little;
    bool json = false;
};

std::optional<Options> parseOptions(const QStringList &args)
{
    Options o;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--json")) {
            o.json = true;
            continue;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            positional.append(a);
            continue;
        }
        if (i + 1 >= args.size())
            return std::nullopt;
        const QString value = args[++i];
        if (a == QLatin1String("--receive") && !o.receive) {
            if (!(o.receive = Selection::parse(value)))
                return std::nullopt;
        } else if (a == QLatin1String("--send") && !o.send) {
            if (!(o.send = Selection::parse(value)))
                return std::nullopt;
        } else if (a == QLatin1String("--node") && o.node.isEmpty() && !value.isEmpty()) {
            o.node = value;
        } else if (a == QLatin1String("--byte-order") && (value == QLatin1String("little") || value == QLatin1String("big"))) {
            o.order = value == QLatin1String("big") ? ArrayOrder::Big : ArrayOrder::Little;
        } else {
            return std::nullopt;
        }
    }
    if (positional.size() != 2)
        return std::nullopt;
    o.file = positional[0];
    o.folder = positional[1];
    if (!o.receive)
        o.receive = Selection{o.node.isEmpty() && !o.send ? Selection::Kind::All : Selection::Kind::None, {}};
    if (!o.send)
        o.send = Selection{};
    return o;
}

struct FolderTable
{
    const char *file;
    const TableFormat &format;
    RuleTable table;
};

QString tableName(Table t)
{
    return QString::fromLatin1(t == Table::Receive ? "receive" : "send");
}

QJsonObject report(const Plan &plan, const LanguageTable &texts)
{
    QJsonArray frames;
    for (const PlannedFrame &f : plan.frames) {
        QJsonArray positions;
        for (int p : f.positions)
            positions.append(p);
        frames.append(QJsonObject{{"table", tableName(f.table)}, {"id", qint64(f.id)}, {"extended", f.extended},
                                  {"dlc", f.dlc}, {"name", f.name}, {"positions", positions}});
    }
    QJsonArray variables;
    for (const PlannedVariable &v : plan.variables)
        variables.append(QJsonObject{{"name", v.name}, {"type", v.type}, {"position", v.position}, {"length", v.length}});
    QJsonArray skipped;
    for (const Skipped &s : plan.skipped) {
        skipped.append(QJsonObject{{"message", s.message},
                                   {"signal", s.signal.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.signal)},
                                   {"reason", reasonText(s.reason, texts)}});
    }
    return QJsonObject{{"frames", frames}, {"variables", variables}, {"skipped", skipped}};
}

QString summary(const Plan &plan, const LanguageTable &texts)
{
    const auto bytesText = [](int n) { return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n); };
    QString text;
    QTextStream out(&text);
    for (const PlannedFrame &f : plan.frames) {
        QStringList positions;
        for (int p : f.positions)
            positions.append(QString::number(p));
        out << tableName(f.table) << " frame 0x" << QString::number(f.id, 16).toUpper() << (f.extended ? " (29 bits) " : " ")
            << f.name << ", " << bytesText(f.dlc) << " at " << positions.join(QLatin1Char(',')) << '\n';
    }
    for (const PlannedVariable &v : plan.variables)
        out << "variable " << v.name << ' ' << v.type << " at " << v.position << ", " << bytesText(v.length) << '\n';
    for (const Skipped &s : plan.skipped) {
        out << "left out " << (s.signal.isNull() ? s.message : s.message + QLatin1Char('.') + s.signal) << ": "
            << reasonText(s.reason, texts) << '\n';
    }
    out << plan.frames.size() << " frames and " << plan.variables.size() << " variables added, " << plan.skipped.size()
        << " left out\n";
    return text;
}

// Every node the database names: its node list, then senders, transmitters
// and receivers it does not list, each once.
QStringList databaseNodes(const Dbc::Database &db)
{
    QStringList nodes = db.nodes;
    auto add = [&nodes](const QString &n) {
        if (!n.isEmpty() && !nodes.contains(n))
            nodes.append(n);
    };
    for (const Dbc::Message &m : db.messages) {
        add(m.sender);
        for (const QString &t : m.transmitters)
            add(t);
        for (const Dbc::Signal &signal : m.signalList)
            for (const QString &r : signal.receivers)
                add(r);
    }
    return nodes;
}

} // namespace

int runImportDbc(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    const std::optional<Options> options = parseOptions(args);
    if (!options) {
        err << Usage;
        if (args.contains(QLatin1String("--json")))
            printJsonError(QString::fromLatin1(Usage).trimmed());
        return 1;
    }
    const Options &o = *options;
    LanguageTable texts;
    texts.reset();
    // The reason on standard error; with --json also as JSON on standard output.
    const auto fail = [&](const QString &reason, int exitCode) {
        err << reason << '\n';
        err.flush();
        if (o.json)
            printJsonError(reason);
        return exitCode;
    };
    if (!QFileInfo(o.folder).isDir())
        return fail(o.folder + QStringLiteral(": not a folder"), 1);

    const Dbc::ReadResult read = Dbc::readDatabaseFile(o.file);
    if (!read.ok())
        return fail(QDir::toNativeSeparators(o.file) + QStringLiteral(": ") + Dbc::errorText(read, texts), 2);
    for (const Dbc::Note &n : read.database->notes)
        err << QDir::toNativeSeparators(o.file) << ": " << Dbc::noteText(n, texts) << '\n';
    // A node the database does not name would import nothing: bad usage, naming the ones it has.
    if (const QStringList nodes = databaseNodes(*read.database); !o.node.isEmpty() && !nodes.contains(o.node)) {
        enum : int { TxtNoSuchNode = 3773, TxtNoNodes = 3774 };
        const QString why = nodes.isEmpty() ? texts.text(TxtNoNodes).arg(o.node) : texts.text(TxtNoSuchNode).arg(o.node, nodes.join(QStringLiteral(", ")));
        return fail(QDir::toNativeSeparators(o.file) + QStringLiteral(": ") + why, 1);
    }

    // Held from reading the tables to writing them: no other change slips in between.
    ConfigurationAccess access;
    if (const auto busy = access.open(o.folder, ConfigurationAccess::Change, texts))
        return fail(o.folder + QStringLiteral(": ") + *busy, 1);

    // The tables as the windows load them; a file that does not load, or holds
    // rows the table cannot take, would lose data when saved again.
    const QDir dir(o.folder);
    FolderTable receive{Image::CanRecFramesFile, receiveFrames().format, receiveFrames().format.emptyTable()};
    FolderTable send{Image::CanSendFramesFile, sendFrames().format, sendFrames().format.emptyTable()};
    FolderTable variables{Image::OpcUaServerFile, OpcUa::format(), OpcUa::format().emptyTable()};
    for (FolderTable *t : {&receive, &send, &variables}) {
        const QString path = dir.filePath(QLatin1String(t->file));
        const TableLoad load = t == &variables ? loadOpcUaVariables(path, t->table) : loadTable(path, t->format, t->table);
        if (load.failed() || load.droppedRows(t->format) > 0)
            return fail(QDir::toNativeSeparators(path) + QStringLiteral(": ")
                            + (load.failed() ? load.reason() : QStringLiteral("holds more rows than the table")) + QStringLiteral("; nothing written"),
                        1);
    }

    const Picks picks = pickMessages(*read.database, *o.receive, *o.send, o.node);
    const Plan plan = planImport(*read.database, picks, o.order, receive.table, send.table, variables.table);
    applyPlan(plan, receive.table, send.table, variables.table);

    // Only the tables that gain rows are written, all together or none.
    const auto gains = [&](const FolderTable *t) {
        if (t == &variables)
            return !plan.variables.isEmpty();
        const Table kind = t == &receive ? Table::Receive : Table::Send;
        return std::any_of(plan.frames.begin(), plan.frames.end(), [&](const PlannedFrame &f) { return f.table == kind; });
    };
    QList<QPair<QString, QByteArray>> files;
    for (FolderTable *t : {&variables, &receive, &send}) {
        if (gains(t))
            files.append({QLatin1String(t->file), tableDocument(t->table, t->format)});
    }
    if (const std::optional<QString> failure = saveConfigurationFiles(o.folder, files))
        return fail(*failure, 1);

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (o.json)
        out << QJsonDocument(report(plan, texts)).toJson(QJsonDocument::Compact) << '\n';
    else
        out << summary(plan, texts);
    return plan.complete() ? 0 : 3;
}
