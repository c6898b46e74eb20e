// gwsim: the device simulator. Answers the boot protocol on one UDP port as
// the gateway's boot loader would, keeping the 1 MiB device memory in a file
// (byte at file offset = device address). Runs until SIGINT or SIGTERM;
// prints one line per datagram served.

#include "common/XmlFile.h"
#include "update/DeviceSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QDir>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#else
#include <QTimer>
#include <atomic>
#endif

namespace {

// Flushes after every line, so each served datagram shows at once even when stdout is a pipe or a
// file.
void say(FILE *to, const QString &line)
{
    std::fprintf(to, "%s\n", qPrintable(line));
    std::fflush(to);
}

// SIGINT/SIGTERM only write to a pipe; the event loop reads it and quits.
#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};
// A signal handler may only make async-signal-safe calls, so it just writes one byte to one end of
// the socket pair. The event loop, watching the other end, does the quitting. The write's result
// is deliberately discarded.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &c, 1);
}
#else
// Outside Unix the handler only sets this atomic flag, which a timer polls.
std::atomic<bool> signalled{false};
void onSignal(int) { signalled = true; }
#endif

// The watcher is set up before the handlers are installed, so a signal that arrives after
// std::signal always has something listening at the other end.
void quitOnSignals(QCoreApplication &app)
{
#ifdef Q_OS_UNIX
    // A socket pair is used as a two-way pipe. The handler writes to signalPipe[0], and the
    // notifier watches signalPipe[1]. If socketpair fails, no notifier is created.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // Parented to app, so the notifier lives as long as the event loop it quits.
        auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char c;
            // Reading the byte empties the socket, so the notifier does not fire again for the
            // same signal.
            [[maybe_unused]] const auto n = ::read(signalPipe[1], &c, 1);
            QCoreApplication::quit();
        });
    }
#else
    // Polled every 100 ms, so SIGINT or SIGTERM ends the loop within about a tenth of a second.
    auto *timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [] {
        if (signalled)
            QCoreApplication::quit();
    });
    timer->start(100);
#endif
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gwsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulates the gateway's boot loader for Ethernet_Update."));
    parser.addHelpOption();
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("UDP port (default 2008)."),
                                        QStringLiteral("N"), QString::number(UpdateProtocol::DefaultBootPort));
    const QCommandLineOption memoryOption(QStringLiteral("memory"),
                                          QStringLiteral("Device memory file, created erased when missing (default gwsim-memory.bin)."),
                                          QStringLiteral("FILE"), QStringLiteral("gwsim-memory.bin"));
    parser.addOptions({bindOption, portOption, memoryOption});
    parser.process(app);
    // QCommandLineParser::process has already handled --help and unknown options by exiting. Only
    // stray positional words are left, and they give exit code 2.
    if (!parser.positionalArguments().isEmpty()) {
        say(stderr, QStringLiteral("gwsim: unexpected argument %1").arg(parser.positionalArguments().first()));
        return 2;
    }

    QHostAddress bindAddress;
    // QHostAddress::setAddress parses numeric IPv4 or IPv6 text only; a host name fails here with
    // exit code 2.
    if (!bindAddress.setAddress(parser.value(bindOption))) {
        say(stderr, QStringLiteral("gwsim: %1 is not an address").arg(parser.value(bindOption)));
        return 2;
    }
    bool portOk = false;
    // Values above 65535 are refused before the narrowing quint16 cast, which would otherwise
    // wrap, for example 70000 to 4464. Port 0 passes this check, and the banner prints
    // server.port(), not the parsed value.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 0xFFFF) {
        say(stderr, QStringLiteral("gwsim: %1 is not a port").arg(parser.value(portOption)));
        return 2;
    }

    SimulatorServer server;
    // Made absolute once, so every message and every later save names the same file even when the
    // option was a relative path.
    const QString memoryPath = QFileInfo(parser.value(memoryOption)).absoluteFilePath();
    const QString shownPath = QDir::toNativeSeparators(memoryPath);
    // The read is bounded by DeviceMemorySize. Only the Missing status leads to creating a file;
    // every other outcome goes through the checks below.
    const RegularFileRead memory = readRegularFile(memoryPath, UpdateProtocol::DeviceMemorySize);
    // An existing file must read cleanly and be accepted by setMemory. Otherwise gwsim exits with
    // 1 before any store callback is set up, so that file is never written.
    if (memory.status != RegularFileRead::Missing) {
        if (!memory.ok() || !server.device().setMemory(memory.bytes)) {
            // Never overwrite a file that is not ours.
            say(stderr, QStringLiteral("gwsim: %1 is not a readable device memory of %2 bytes").arg(shownPath).arg(UpdateProtocol::DeviceMemorySize));
            return 1;
        }
    } else if (const auto why = saveFileAtomically(memoryPath, server.device().memory())) {
        say(stderr, QStringLiteral("gwsim: cannot create %1: %2").arg(shownPath, *why));
        return 1;
    }
    // Writes become live only once the memory is in its file, in one atomic replace.
    server.device().setStore([&](const QByteArray &bytes) -> std::optional<QString> {
        if (auto why = saveFileAtomically(memoryPath, bytes)) {
            say(stderr, QStringLiteral("gwsim: cannot save %1: %2").arg(shownPath, *why));
            return why;
        }
        return std::nullopt;
    });

    // Listening starts only once the memory file exists and the store is in place, so no datagram
    // is served before writes can be saved.
    if (!server.listen(bindAddress, quint16(port))) {
        say(stderr, QStringLiteral("gwsim: cannot listen on %1:%2: %3").arg(bindAddress.toString()).arg(port).arg(server.errorString()));
        return 1;
    }

    // Each line the server reports for a datagram goes to stdout through say(), one per line.
    QObject::connect(&server, &SimulatorServer::served, &app, [](const QString &line) { say(stdout, line); });

    quitOnSignals(app);
    say(stdout, QStringLiteral("gwsim listening on %1:%2, memory %3").arg(bindAddress.toString()).arg(server.port()).arg(shownPath));
    // Runs until a signal's handler, through quitOnSignals, calls QCoreApplication::quit.
    const int rc = app.exec();
    // Writes that never became live are dropped: the file keeps the last live memory.
    say(stdout, QStringLiteral("gwsim stopped"));
    return rc;
}
