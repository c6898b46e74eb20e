// cfxtool update: updates one device, or a fleet from a devices file, without
// a window: compiles as "Update Device UDP" does, checks that each device
// answers echo requests, and sends the images with the updater engine.
// cfxtool verify (VerifyCommand.cpp) runs the same way, reading the devices
// back instead of updating them.
//
// Exit codes: 0 every device done (verify: the same); 2 at least one not; 1
// bad usage or a devices file that cannot be used. The environment variables
// CFXTOOL_REPLY_TIMEOUT_MS and CFXTOOL_RETRIES shorten the engine's waits
// (tests and benchmarks); unset, the updater's own timing holds.

#include "commission/FleetUpdate.h"
#include "commission/UpdateOptions.h"
#include "diff/ConfigurationDiff.h"
#include "tools/cfxtool/Commands.h"
#include "tools/cfxtool/JsonError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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

// Ctrl+C, SIGTERM and SIGHUP alike: no new device starts, running ones
// finish; a second of any of them ends the program at once.
#ifdef Q_OS_WIN
const int StopSignals[] = {SIGINT, SIGTERM};
#else
const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

void handleStopSignals(void (*handler)(int))
{
    for (int s : StopSignals)
        std::signal(s, handler);
}

extern "C" void onInterrupt(int)
{
    interrupted = true;
    handleStopSignals(SIG_DFL);
}

const char *const Usage =
    "usage: cfxtool update DIR --device ADDR[:PORT] [OPTIONS]\n"
    "       cfxtool update --devices FILE [--jobs N] [OPTIONS]\n"
    "options: --mode configuration|firmware|both  --firmware FILE  --read-back  --no-ping  --json\n";
const char *const VerifyUsage =
    "usage: cfxtool verify DIR --device ADDR[:PORT] [--no-ping] [--json]\n"
    "       cfxtool verify --devices FILE [--jobs N] [--no-ping] [--json]\n";

bool verifying = false;

// Exit code 1, with the usage only when the command line itself is wrong;
// with --json the reason is also the JSON on standard output.
int refuse(const QString &why, bool showUsage = false, bool json = false)
{
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    err << (verifying ? "cfxtool verify: " : "cfxtool update: ") << why << '\n';
    if (showUsage)
        err << (verifying ? VerifyUsage : Usage);
    err.flush();
    if (json)
        printJsonError(why);
    return 1;
}

int environmentNumber(const char *name, int fallback, int low, int high)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? qBound(low, v, high) : fallback;
}

bool succeeded(const DeviceResult &r)
{
    return r.outcome == DeviceOutcome::Done || r.outcome == DeviceOutcome::Same;
}

QJsonObject json(const DeviceResult &r)
{
    QJsonObject o{{QStringLiteral("device"), r.device},
                  {QStringLiteral("configuration"), r.configuration},
                  {QStringLiteral("outcome"), outcomeName(r.outcome)},
                  {QStringLiteral("seconds"), r.seconds},
                  {QStringLiteral("message"), r.message}};
    if (verifying) {
        QJsonArray changes;
        for (const ConfigurationChange &c : r.changes)
            changes.append(changeJson(c));
        o[QStringLiteral("changes")] = changes;
    }
    return o;
}

QString line(const DeviceResult &r)
{
    QString s = QStringLiteral("%1\t%2\t%3\t%4").arg(r.device, r.configuration, outcomeName(r.outcome)).arg(r.seconds, 0, 'f', 2);
    if (!r.message.isEmpty())
        s += u'\t' + r.message;
    for (const ConfigurationChange &c : r.changes)
        s += QStringLiteral("\n  ") + changeLine(c);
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
    return runFleetCommand(args, false);
}

int runFleetCommand(const QStringList &args, bool verify)
{
    verifying = verify;
    const UpdateOptionsRead read = parseUpdateOptions(args, verify);
    const bool json = args.contains(QLatin1String("--json"));
    if (!read.ok()) {
        refuse(read.error, read.showUsage, json);
        return read.exitCode;
    }
    const bool fleet = read.options.fleet;
    FleetOptions options = read.options.run;
    options.timing.replyTimeoutMs = environmentNumber("CFXTOOL_REPLY_TIMEOUT_MS", options.timing.replyTimeoutMs, 1, 60000);
    options.timing.retries = environmentNumber("CFXTOOL_RETRIES", options.timing.retries, 0, 100);
    QList<DeviceEntry> list{read.options.device};
    if (fleet) {
        const DeviceListRead devices = readDeviceList(read.options.devicesFile);
        if (!devices.ok())
            return refuse(devices.error, false, json);
        list = devices.devices;
        const QString refusal = echoCheckRefusal(list, options.ping);
        if (!refusal.isEmpty())
            return refuse(refusal, false, json);
    }

    const bool terminal = isatty(fileno(stderr));
    options.stop = &interrupted;
    FleetUpdate update(list, options);
    if (fleet) {
        update.onFinished = [json, terminal](const DeviceResult &r) {
            if (!json)
                print(stdout, line(r));
            else if (terminal || !succeeded(r))
                print(stderr, line(r)); // stdout holds the JSON, the reasons go here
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

    handleStopSignals(onInterrupt);
    QElapsedTimer clock;
    clock.start();
    const FleetReport report = update.run();
    handleStopSignals(SIG_DFL);

    if (!fleet) {
        const DeviceResult &r = report.results.first();
        if (json && !succeeded(r))
            print(stderr, line(r));
        print(stdout, json ? QString::fromUtf8(QJsonDocument(::json(r)).toJson(QJsonDocument::Compact)) : line(r));
        return succeeded(r) ? 0 : 2;
    }

    qsizetype done = 0;
    for (const DeviceResult &r : report.results)
        done += succeeded(r);
    QString summary = QString::fromLatin1(verify ? "%1 devices: %2 same, %3 differ or failed" : "%1 devices: %2 done, %3 failed")
                          .arg(list.size())
                          .arg(done)
                          .arg(report.results.size() - done);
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
