// Replaying a 1,000,000-frame candump -l log through the maximal configuration
// (512 receive rows with time-outs, 250 variables), beside the floor: reading
// the same file line by line and nothing else.
//
// `bench_replay --write-log FILE FRAMES` writes such a log: the 512 receive
// identifiers in turn, every tenth frame one no row takes, 100 µs apart, with
// a pause of two seconds in the middle that sets off every time-out.

#include "BenchMain.h"
#include "compiler/ImageCompiler.h"
#include "language/LanguageTable.h"
#include "replay/Replay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

namespace {

QByteArray logText(int frames)
{
    QByteArray out;
    out.reserve(qsizetype(frames) * 40);
    qint64 micros = 1700000000LL * 1000000;
    char line[96];
    for (int k = 0; k < frames; ++k) {
        micros += k == frames / 2 ? 2000000 : 100;
        const unsigned id = k % 10 == 9 ? 0x700 + unsigned(k % 7) : 0x100 + unsigned(k % 512);
        const int n = std::snprintf(line, sizeof line, "(%lld.%06lld) can0 %03X#%02X%02X%02X%02X%02X%02X%02X%02X\n",
                                    micros / 1000000, micros % 1000000, id, k & 0xFF, (k >> 8) & 0xFF, (k >> 16) & 0xFF,
                                    k % 3, k % 5, k % 7, k % 11, k % 13);
        out.append(line, n);
    }
    return out;
}

struct Fixture
{
    QTemporaryDir dir;
    QString log;
    QString configuration;

    Fixture()
    {
        log = dir.filePath("bus.log");
        configuration = dir.filePath("cfg");
        QFile f(log);
        if (!f.open(QIODevice::WriteOnly) || f.write(logText(1000000)) < 0)
            qFatal("cannot write the log");
        f.close();
        // The maximal configuration of the compiler's benchmark.
        QDir().mkpath(configuration);
        const QString writer = QCoreApplication::applicationDirPath() + "/bench_compiler";
        if (std::system(qPrintable(QStringLiteral("\"%1\" --write-maximal-configuration \"%2\" >/dev/null").arg(writer, configuration))) != 0)
            qFatal("cannot write the maximal configuration");
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The floor: the file read in large blocks and split into lines.
void BM_ReadLines(benchmark::State &state)
{
    const QString path = fixture().log;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        std::vector<char> buffer(256 * 1024);
        qint64 lines = 0;
        qint64 n = 0;
        while ((n = file.read(buffer.data(), qint64(buffer.size()))) > 0) {
            const char *p = buffer.data();
            const char *end = p + n;
            while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
                ++lines;
                ++p;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// The log reader alone: every line parsed into a frame.
void BM_ReadFrames(benchmark::State &state)
{
    const QString path = fixture().log;
    for (auto _ : state) {
        QFile file;
        if (Replay::openLog(path, file))
            state.SkipWithError("cannot open the log");
        Replay::CanLogReader reader(&file);
        Replay::CanFrame frame;
        while (reader.next(frame))
            benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ReadFrames)->Unit(benchmark::kMillisecond);

// The whole replay: the configuration compiled in memory, every frame through the receive path.
void BM_Replay(benchmark::State &state)
{
    const Fixture &f = fixture();
    LanguageTable texts;
    texts.reset();
    for (auto _ : state) {
        const Replay::SetupRead setup = Replay::readSetup(f.configuration);
        if (!setup.setup)
            state.SkipWithError("the configuration does not compile");
        Replay::Replayer replayer(*setup.setup, Replay::ByteOrder::Little);
        QFile file;
        Replay::openLog(f.log, file);
        Replay::CanLogReader reader(&file);
        const Replay::ReplayRun run = Replay::replayLog(reader, replayer, texts);
        if (run.summary.frames != 1000000 || run.summary.timeouts != 512)
            state.SkipWithError("unexpected counts");
    }
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-log") == 0) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        return f.open(QIODevice::WriteOnly) && f.write(logText(std::atoi(argv[3]))) >= 0 ? 0 : 1;
    }
    return runBenchmarks<QCoreApplication>(argc, argv);
}
