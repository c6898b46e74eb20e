// cfxtool replay DIR LOG [--byte-order little|big] [--csv OUT] [--json] [--at SECONDS] [--dbc FILE]:
// replays a CAN log (candump -l or Vector .asc) through the configuration DIR as
// the gateway applies it, and prints what was taken and every variable's value.
// Exit 0: consistent; 3: a variable disagrees with the database; 2: the log, the
// configuration or the database cannot be read; 1: bad usage.

#include "common/FileAccess.h"
#include "language/LanguageTable.h"
#include "model/ConfigurationAccess.h"
#include "replay/Replay.h"
#include "tools/cfxtool/Commands.h"
#include "tools/cfxtool/JsonError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

using namespace Replay;

// Language-table index of the message refusing a --csv path that belongs to the configuration; its
// text receives the native path as %1.
enum Text { TxtOwnFile = 3702 };

namespace {

// Command line after parsing: byte order defaults to little-endian and output to text, while the
// optional fields stay empty unless their option was given.
struct Options
{
    QString dir;
    QString log;
    ByteOrder order = ByteOrder::Little;
    std::optional<QString> csv;
    bool json = false;
    std::optional<qint64> at; // microseconds
    std::optional<QString> dbc;
};

// The options, or the reason the command line is bad.
std::variant<Options, QString> parseOptions(const QStringList &args)
{
    Options o;
    QStringList positional;
    for (int k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        // Consumes the following argument by advancing k, so the loop does not see it again;
        // returns nullopt when the option is the last argument.
        auto value = [&]() -> std::optional<QString> {
            if (k + 1 >= args.size())
                return std::nullopt;
            return args[++k];
        };
        if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--byte-order")) {
            const std::optional<QString> v = value();
            // A missing value is nullopt, which equals neither word, so it ends in the byte-order
            // error too.
            if (v == QLatin1String("little"))
                o.order = ByteOrder::Little;
            else if (v == QLatin1String("big"))
                o.order = ByteOrder::Big;
            else
                return QStringLiteral("--byte-order takes little or big");
        } else if (a == QLatin1String("--csv")) {
            o.csv = value();
            if (!o.csv || o.csv->isEmpty())
                return QStringLiteral("--csv takes a file");
        } else if (a == QLatin1String("--dbc")) {
            o.dbc = value();
            if (!o.dbc || o.dbc->isEmpty())
                return QStringLiteral("--dbc takes a file");
        } else if (a == QLatin1String("--at")) {
            const std::optional<QString> v = value();
            bool ok = false;
            // Rejects text that is not a number, NaN, infinity, negatives and values above 1e12 s;
            // 1e12 s is 1e18 µs, which still fits in a qint64.
            const double seconds = v ? v->toDouble(&ok) : 0;
            if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
                return QStringLiteral("--at takes seconds from the log's first frame, 0 or more");
            // Seconds become rounded microseconds, e.g. --at 2.25 gives 2250000.
            o.at = qint64(std::llround(seconds * 1e6));
        } else if (a.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option %1").arg(a);
        } else {
            positional.append(a);
        }
    }
    // Options may appear anywhere, but exactly two positionals must remain, taken in order as DIR
    // then LOG.
    if (positional.size() != 2)
        return QStringLiteral("usage: cfxtool replay DIR LOG [--byte-order little|big] [--csv OUT] [--json] "
                              "[--at SECONDS] [--dbc FILE]");
    o.dir = positional[0];
    o.log = positional[1];
    return o;
}

// Upper-case hexadecimal plus the identifier width, e.g. id 0x1a3 not extended gives "0x1A3
// (11-bit)".
QString identifierText(quint32 id, bool extended)
{
    return QStringLiteral("0x%1 (%2)").arg(QString::number(id, 16).toUpper(), extended ? QStringLiteral("29-bit")
                                                                                       : QStringLiteral("11-bit"));
}

// Builds one compact JSON line; values must hold an entry for each index of setup.variables, since
// both are walked in parallel.
QByteArray jsonReport(const Summary &s, const Setup &setup, const QList<Value> &values,
                      const QList<Disagreement> &disagreements)
{
    QJsonArray notTaken;
    for (const NotTaken &n : s.notTaken) {
        // Counts go in as double, the only number type QJsonValue holds.
        notTaken.append(QJsonObject{{QStringLiteral("id"), double(n.id)},
                                    {QStringLiteral("extended"), n.extended},
                                    {QStringLiteral("count"), double(n.count)}});
    }
    QJsonArray variables;
    for (int v = 0; v < setup.variables.size(); ++v) {
        variables.append(QJsonObject{{QStringLiteral("name"), setup.variables[v].name},
                                     {QStringLiteral("type"), QString::fromLatin1(setup.variables[v].type->name)},
                                     {QStringLiteral("value"), valueJson(values[v])}});
    }
    QJsonArray differences;
    for (const Disagreement &d : disagreements) {
        differences.append(QJsonObject{{QStringLiteral("variable"), setup.variables[d.variable].name},
                                       {QStringLiteral("time"), double(d.time) / 1e6},
                                       {QStringLiteral("value"), valueJson(d.value)},
                                       {QStringLiteral("database"), valueJson(d.database)}});
    }
    const QJsonObject whole{{QStringLiteral("frames"), double(s.frames)},
                            {QStringLiteral("taken"), double(s.taken)},
                            {QStringLiteral("not_taken"), notTaken},
                            {QStringLiteral("short"), double(s.shortFrames)},
                            {QStringLiteral("timeouts"), double(s.timeouts)},
                            {QStringLiteral("skipped_lines"), double(s.skippedLines)},
                            {QStringLiteral("variables"), variables},
                            {QStringLiteral("disagreements"), differences}};
    return QJsonDocument(whole).toJson(QJsonDocument::Compact) + '\n';
}

void textReport(QTextStream &out, const Summary &s, const Setup &setup, const QList<Value> &values,
                const QList<Disagreement> &disagreements, const std::optional<qint64> &at)
{
    // The "not taken" line shows the sum over all identifiers, followed by each identifier's own
    // count.
    qint64 notTakenCount = 0;
    for (const NotTaken &n : s.notTaken)
        notTakenCount += n.count;
    out << "frames read: " << s.frames << '\n';
    out << "taken: " << s.taken << '\n';
    out << "not taken: " << notTakenCount << '\n';
    for (const NotTaken &n : s.notTaken)
        out << "  " << identifierText(n.id, n.extended) << ": " << n.count << '\n';
    out << "short frames: " << s.shortFrames << '\n';
    out << "time-outs: " << s.timeouts << '\n';
    out << "lines skipped: " << s.skippedLines;
    // The CAN FD count is shown only when non-zero.
    if (s.fdFrames > 0)
        out << " (CAN FD frames: " << s.fdFrames << ')';
    out << '\n';
    // Names the stop time when --at was given, otherwise the values after the whole log.
    out << (at ? QStringLiteral("values at %1 s:").arg(secondsText(*at)) : QStringLiteral("last values:")) << '\n';
    for (int v = 0; v < setup.variables.size(); ++v) {
        const Variable &var = setup.variables[v];
        out << "  " << var.name << " (" << var.type->name << ") = "
            << (values[v].kind == Value::Kind::Null ? QStringLiteral("(not written)") : valueText(values[v])) << '\n';
    }
    if (!disagreements.isEmpty()) {
        out << "disagreements with the database:\n";
        for (const Disagreement &d : disagreements) {
            out << "  " << setup.variables[d.variable].name << " at " << secondsText(d.time) << " s: "
                << valueText(d.value) << ", database " << valueText(d.database) << '\n';
        }
    }
}

} // namespace

// Exit codes: 1 for a bad command line or an output path inside the configuration, 2 when an input
// or output fails, 3 on any disagreement, 0 otherwise.
int runReplay(const QStringList &args)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    // --json is read from the raw arguments, not from the parsed options, so even a parse error is
    // reported as JSON on standard output.
    const bool json = args.contains(QStringLiteral("--json"));
    const auto fail = [&](const QString &reason, int code) {
        err << reason << '\n';
        err.flush();
        if (json)
            printJsonError(reason);
        return code;
    };
    const auto parsed = parseOptions(args);
    if (const QString *bad = std::get_if<QString>(&parsed))
        return fail(*bad, 1);
    const Options &o = std::get<Options>(parsed);

    if (!QFileInfo(o.dir).isDir())
        return fail(o.dir + QStringLiteral(": not a folder"), 2);
    LanguageTable texts;
    texts.reset();
    // The timeline never replaces a file of the configuration it replays.
    if (o.csv && *o.csv != QLatin1String("-") && isConfigurationFile(o.dir, *o.csv))
        return fail(texts.text(TxtOwnFile).arg(QDir::toNativeSeparators(*o.csv)), 1);
    ConfigurationAccess access;
    // A returned reason refuses the run; access stays in scope until the function returns.
    if (const auto busy = access.open(o.dir, ConfigurationAccess::Read, texts))
        return fail(o.dir + QStringLiteral(": ") + *busy, 2);
    const SetupRead setup = readSetup(o.dir);
    if (!setup.setup)
        return fail(setup.error, 2);

    // Without --dbc the replayer gets a null database pointer; the optional lives in this scope,
    // so the pointer stays valid as long as replayer does.
    std::optional<Dbc::Database> database;
    if (o.dbc) {
        Dbc::ReadResult read = Dbc::readDatabaseFile(*o.dbc);
        if (!read.ok())
            return fail(QStringLiteral("%1: %2").arg(*o.dbc, Dbc::errorText(read, texts)), 2);
        database = std::move(read.database);
    }

    QFile file;
    if (const std::optional<QString> problem = openLog(o.log, file))
        return fail(QStringLiteral("%1: %2").arg(o.log, *problem), 2);

    Replayer replayer(*setup.setup, o.order, database ? &*database : nullptr);
    if (o.at)
        replayer.setStopTime(*o.at);
    // The timeline is built in memory and written only after the whole replay succeeded, so a
    // failed run leaves the output file untouched.
    QByteArray csv;
    bool csvTooLarge = false;
    if (o.csv) {
        csv = timelineCsvHeader();
        const Setup &s = replayer.setup();
        // Called for each variable change; s refers to the replayer's own setup, which outlives
        // this lambda.
        replayer.setChangeSink([&](qint64 time, int variable) {
            if (csvTooLarge)
                return;
            appendTimelineCsv(csv, time, s.variables[variable].name, replayer.value(variable));
            // The size is checked after the append, so the buffer can exceed MaxFileBytes by one
            // row; from then on further rows are dropped.
            csvTooLarge = csv.size() > MaxFileBytes;
        });
    }
    CanLogReader reader(&file);
    const ReplayRun run = replayLog(reader, replayer, texts);
    if (run.error)
        return fail(QStringLiteral("%1: %2").arg(o.log, *run.error), 2);
    if (o.csv) {
        // The limit is shown in whole MiB by integer division of MaxFileBytes.
        if (csvTooLarge)
            return fail(QStringLiteral("%1: the timeline is larger than %2 MiB").arg(*o.csv).arg(MaxFileBytes / (1024 * 1024)), 2);
        if (const std::optional<QString> problem = writeOutput(*o.csv, csv))
            return fail(QStringLiteral("%1: %2").arg(*o.csv, *problem), 2);
    }

    const QList<Value> values = replayer.values();
    const QList<Disagreement> disagreements = replayer.disagreements();
    // The JSON is written with fwrite, bypassing QTextStream, so it is one raw UTF-8 line.
    if (json) {
        const QByteArray report = jsonReport(run.summary, replayer.setup(), values, disagreements);
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    } else {
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        textReport(out, run.summary, replayer.setup(), values, disagreements, o.at);
    }
    // Disagreements give exit 3 even though the full report has already been printed.
    return disagreements.isEmpty() ? 0 : 3;
}
