// cfxtool update: updates one device, or a fleet from a devices file, without
// a window: compiles as "Update Device UDP" does, checks that each device
// answers echo requests, and sends the images with the updater engine.
//
// Exit codes: 0 every device done; 2 at least one not; 1 bad usage or a
// devices file that cannot be used. The environment variables
// CFXTOOL_REPLY_TIMEOUT_MS and CFXTOOL_RETRIES shorten the engine's waits
// (tests and benchmarks); unset, the updater's own timing holds.

#include "commission/FleetUpdate.h"
#include "tools/cfxtool/Commands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Ctrl+C: no new device starts; a second Ctrl+C ends the program at once.
extern "C" void onInterrupt(int)
{
    interrupted = true;
    std::signal(SIGINT, SIG_DFL);
}

const char *const Usage =
    "usage: cfxtool update DIR --device ADDR[:PORT] [OPTIONS]\n"
    "       cfxtool update --devices FILE [--jobs N] [OPTIONS]\n"
    "options: --mode configuration|firmware|both  --firmware FILE  --read-back  --no-ping  --json\n";

// Exit code 1, with the usage only when the command line itself is wrong.
int refuse(const QString &why, bool showUsage = false)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    err << "cfxtool update: " << why << '\n';
    if (showUsage)
        err << Usage;
    return 1;
}

int badUsage(const QString &why) { return refuse(why, true); }

int environmentNumber(const char *name, int fallback, int low, int high)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? qBound(low, v, high) : fallback;
}

QJsonObject json(const DeviceResult &r)
{
    return {{QStringLiteral("device"), r.device},
            {QStringLiteral("configuration"), r.configuration},
            {QStringLiteral("outcome"), outcomeName(r.outcome)},
            {QStringLiteral("seconds"), r.seconds},
            {QStringLiteral("message"), r.message}};
}

QString line(const DeviceResult &r)
{
    QString s = QStringLiteral("%1\t%2\t%3\t%4").arg(r.device, r.configuration, outcomeName(r.outcome)).arg(r.seconds, 0, 'f', 2);
    if (!r.message.isEmpty())
        s += u'\t' + r.message;
    return s;
}

void print(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace

int runUpdate(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption device(QStringLiteral("device"), {}, QStringLiteral("ADDR[:PORT]"));
    const QCommandLineOption devices(QStringLiteral("devices"), {}, QStringLiteral("FILE"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), {}, QStringLiteral("N"));
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("MODE"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), {}, QStringLiteral("FILE"));
    const QCommandLineOption readBack(QStringLiteral("read-back"));
    const QCommandLineOption noPing(QStringLiteral("no-ping"));
    const QCommandLineOption asJson(QStringLiteral("json"));
    parser.addOptions({device, devices, jobs, mode, firmware, readBack, noPing, asJson});
    if (!parser.parse(QStringList{QStringLiteral("cfxtool update")} + args))
        return badUsage(parser.errorText());
    for (const QCommandLineOption *o : {&device, &devices, &jobs, &mode, &firmware})
        if (parser.values(*o).size() > 1)
            return badUsage(QStringLiteral("--%1 is given more than once.").arg(o->names().first()));

    FleetOptions options;
    const QString modeText = parser.isSet(mode) ? parser.value(mode) : QStringLiteral("configuration");
    if (modeText == QLatin1String("configuration"))
        options.mode = CommissionMode::Configuration;
    else if (modeText == QLatin1String("firmware"))
        options.mode = CommissionMode::Firmware;
    else if (modeText == QLatin1String("both"))
        options.mode = CommissionMode::Both;
    else
        return badUsage(QStringLiteral("\"%1\" is not a mode (configuration, firmware or both).").arg(modeText));
    if (parser.isSet(firmware) && options.mode == CommissionMode::Configuration)
        return badUsage(QStringLiteral("--firmware goes with --mode firmware or both."));
    options.firmwarePath = parser.isSet(firmware) ? QFileInfo(parser.value(firmware)).absoluteFilePath() : defaultFirmwarePath();
    options.readBack = parser.isSet(readBack);
    options.ping = !parser.isSet(noPing);
    options.timing.replyTimeoutMs = environmentNumber("CFXTOOL_REPLY_TIMEOUT_MS", options.timing.replyTimeoutMs, 1, 60000);
    options.timing.retries = environmentNumber("CFXTOOL_RETRIES", options.timing.retries, 0, 100);

    const bool fleet = parser.isSet(devices);
    const QStringList positional = parser.positionalArguments();
    QList<DeviceEntry> list;
    if (fleet) {
        if (parser.isSet(device) || !positional.isEmpty())
            return badUsage(QStringLiteral("--devices FILE takes no DIR and no --device."));
        if (parser.isSet(jobs)) {
            bool ok = false;
            options.jobs = parser.value(jobs).toInt(&ok);
            if (!ok || options.jobs < 1 || options.jobs > 1024)
                return badUsage(QStringLiteral("--jobs wants a number from 1 to 1024."));
        }
        const DeviceListRead read = readDeviceList(parser.value(devices));
        if (!read.ok())
            return refuse(read.error);
        list = read.devices;
    } else {
        if (positional.size() != 1 || !parser.isSet(device))
            return badUsage(QStringLiteral("give one configuration folder DIR and --device ADDR[:PORT], or --devices FILE."));
        if (parser.isSet(jobs))
            return badUsage(QStringLiteral("--jobs goes with --devices."));
        QString why;
        const auto endpoint = parseEndpoint(parser.value(device), &why);
        if (!endpoint)
            return badUsage(why);
        DeviceEntry entry;
        entry.endpoint = *endpoint;
        entry.configuration = positional.first();
        entry.configurationPath = QFileInfo(positional.first()).absoluteFilePath();
        list.append(entry);
    }
    // The echo check speaks IPv4 only; refused before anything is sent.
    if (options.ping) {
        for (const DeviceEntry &d : list) {
            if (d.endpoint.address.protocol() == QAbstractSocket::IPv6Protocol) {
                const QString where = d.line > 0 ? QStringLiteral("line %1: ").arg(d.line) : QString();
                return refuse(QStringLiteral("%1the echo check works on IPv4 only; add --no-ping for %2.").arg(where, d.endpoint.text()));
            }
        }
    }

    const bool json = parser.isSet(asJson);
    const bool terminal = isatty(fileno(stderr));
    options.stop = &interrupted;
    FleetUpdate update(list, options);
    if (fleet) {
        update.onFinished = [json, terminal](const DeviceResult &r) {
            if (!json)
                print(stdout, line(r));
            else if (terminal)
                print(stderr, line(r));
        };
    } else if (terminal) {
        // Progress lines in tenths, so that a terminal does not scroll by the kilobyte.
        update.onProgress = [last = -1](qsizetype, qint64 done, qint64 total) mutable {
            const int tenth = total > 0 ? int(done * 10 / total) : 10;
            if (tenth == last)
                return;
            last = tenth;
            print(stderr, QStringLiteral("%1 of %2 bytes").arg(done).arg(total));
        };
    }

    std::signal(SIGINT, onInterrupt);
    QElapsedTimer clock;
    clock.start();
    const FleetReport report = update.run();
    std::signal(SIGINT, SIG_DFL);

    if (!fleet) {
        const DeviceResult &r = report.results.first();
        print(stdout, json ? QString::fromUtf8(QJsonDocument(::json(r)).toJson(QJsonDocument::Compact)) : line(r));
        return r.outcome == DeviceOutcome::Done ? 0 : 2;
    }

    qsizetype done = 0;
    for (const DeviceResult &r : report.results)
        done += r.outcome == DeviceOutcome::Done;
    QString summary = QStringLiteral("%1 devices: %2 done, %3 failed").arg(list.size()).arg(done).arg(report.results.size() - done);
    if (!report.notStarted.isEmpty())
        summary += QStringLiteral(", %1 not started (interrupted)").arg(report.notStarted.size());
    summary += QStringLiteral(", %1 s").arg(double(clock.elapsed()) / 1000.0, 0, 'f', 2);
    FILE *words = json ? stderr : stdout;
    if (json) {
        QJsonArray all;
        for (const DeviceResult &r : report.results)
            all.append(::json(r));
        print(stdout, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    }
    if (!json || terminal || !report.notStarted.isEmpty()) {
        print(words, summary);
        for (qsizetype i : report.notStarted)
            print(words, QStringLiteral("not started: %1\t%2").arg(list[i].endpoint.text(), list[i].configuration));
    }
    return report.allDone() ? 0 : 2;
}
