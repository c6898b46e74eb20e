// The diff and the verify on maximal configurations.
//
// Diff: two maximal configurations that differ in a few fields of each
// table, compared from their decoded contents (the comparison alone), from
// their images, and from their folders (compiled in memory, decoded, the
// files' rows read), against compiling both in memory (the floor).
//
// Verify: FleetUpdate reading 1 and 20 gwsim processes on 127.0.0.1 back and
// comparing, 8 and 20 devices at once.

#include "commission/FleetUpdate.h"
#include "diff/ConfigurationDiff.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "BenchMain.h"
#include "MaximalConfiguration.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The maximal configuration in `a`, and in `b` with a changed bit rate, frame, byte and variable.
struct Pair
{
    // Both folders live inside this directory and are removed with the Pair.
    QTemporaryDir dir;
    // `a` and `b` are set after `dir`, since they depend on it.
    QString a = dir.filePath(QStringLiteral("a"));
    QString b = dir.filePath(QStringLiteral("b"));
    CompiledImages imagesA;
    CompiledImages imagesB;

    // Both folders get the same maximal configuration. Then `b` is edited as text in four files,
    // and both folders are compiled once so the image benchmark starts from ready images.
    Pair()
    {
        QDir().mkpath(a);
        QDir().mkpath(b);
        writeConfiguration(a);
        writeConfiguration(b);
        // Reads the whole file, replaces every occurrence of `from`, and rewrites it. If `from`
        // does not occur, the file is rewritten unchanged and that table shows no change.
        auto change = [this](const char *file, const QByteArray &from, const QByteArray &to) {
            QFile f(QDir(b).filePath(QLatin1String(file)));
            f.open(QIODevice::ReadOnly);
            QByteArray bytes = f.readAll();
            f.close();
            bytes.replace(from, to);
            // Truncate matters when the text shrinks: "1000" to "500" makes the file one byte
            // shorter, and without truncation a stale trailing byte would remain.
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
        };
        change(Image::ParGenFile, "<CAN_BAUDRATE>6<", "<CAN_BAUDRATE>7<");
        change(Image::CanRecFramesFile, "TimeOut=\"1000\" Byte1=\"9\"", "TimeOut=\"500\" Byte1=\"9\"");
        change(Image::CanSendFramesFile, "COBID=\"65636\"", "COBID=\"65999\"");
        change(Image::OpcUaServerFile, "Position=\"400\"", "Position=\"402\"");
        imagesA = compileFolder(a);
        imagesB = compileFolder(b);
    }
};

Pair &pair()
{
    // Built on first call and shared, so the folders and images are made once per process.
    static Pair p;
    return p;
}

// The floor: compiling both folders costs this much even before any decoding or comparison.
void BM_CompileBothInMemory(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(compileFolder(pair().a));
        benchmark::DoNotOptimize(compileFolder(pair().b));
    }
}
BENCHMARK(BM_CompileBothInMemory)->Unit(benchmark::kMicrosecond);

void BM_CompareContents(benchmark::State &state)
{
    // Both contents are decoded once outside the loop, so only compareContents is timed.
    const ConfigurationContent a = *contentOfConfiguration(pair().a).content;
    const ConfigurationContent b = *contentOfConfiguration(pair().b).content;
    qsizetype changes = 0;
    for (auto _ : state) {
        const QList<ConfigurationChange> c = compareContents(a, b);
        changes = c.size();
        benchmark::DoNotOptimize(c);
    }
    // The change count of the last comparison, reported beside the time.
    state.counters["changes"] = double(changes);
}
BENCHMARK(BM_CompareContents)->Unit(benchmark::kMicrosecond);

void BM_DiffImages(benchmark::State &state)
{
    for (auto _ : state) {
        // Each iteration decodes all four banks before comparing.
        const ContentRead a = contentOfImages(pair().imagesA.bank1, pair().imagesA.bank2);
        const ContentRead b = contentOfImages(pair().imagesB.bank1, pair().imagesB.bank2);
        benchmark::DoNotOptimize(compareContents(*a.content, *b.content));
    }
}
BENCHMARK(BM_DiffImages)->Unit(benchmark::kMicrosecond);

void BM_DiffFolders(benchmark::State &state)
{
    for (auto _ : state) {
        // Each iteration starts again from the folders' files.
        const ContentRead a = readContent(pair().a);
        const ContentRead b = readContent(pair().b);
        benchmark::DoNotOptimize(compareContents(*a.content, *b.content));
    }
}
BENCHMARK(BM_DiffFolders)->Unit(benchmark::kMicrosecond);

// gwsim processes holding the maximal configuration's images.
class Simulators
{
public:
    // Builds one device memory per process: DeviceMemorySize bytes of 0xFF, with the two banks of
    // `a` written at their image addresses. Each process gets its own copy on disk.
    explicit Simulators(int count)
    {
        QByteArray memory(qsizetype(UpdateProtocol::DeviceMemorySize), char(0xFF));
        // The size passed equals the bank's length, so the bank overwrites bytes in place and the
        // memory keeps its size.
        memory.replace(Image::ParameterImageAddress, pair().imagesA.bank1.size(), pair().imagesA.bank1);
        memory.replace(Image::TableImageAddress, pair().imagesA.bank2.size(), pair().imagesA.bank2);
        for (int i = 0; i < count; ++i) {
            const QString file = m_dir.filePath(QStringLiteral("device%1.bin").arg(i));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(memory);
            f.close();
            // Binding to port 0 lets the system choose a free UDP port. The probe closes it again
            // so that gwsim can bind the same number.
            QUdpSocket probe;
            probe.bind(QHostAddress::LocalHost, 0);
            const quint16 port = probe.localPort();
            probe.close();
            auto p = std::make_unique<QProcess>();
            p->setStandardOutputFile(QProcess::nullDevice());
            p->start(QStringLiteral(CFX_RUNTIME_DIR "/gwsim"), {QStringLiteral("--port"), QString::number(port), QStringLiteral("--memory"), file});
            p->waitForStarted();
            DeviceEntry d;
            d.endpoint.address = QHostAddress::LocalHost;
            d.endpoint.port = port;
            // Each device is checked against configuration `a`, whose images it holds, so a full
            // verify should find them the same.
            d.configuration = pair().a;
            d.configurationPath = pair().a;
            m_devices.append(d);
            m_processes.push_back(std::move(p));
        }
        QThread::msleep(300); // until every gwsim listens
    }
    // Stops each gwsim and waits for it before the temporary directory and its memory files go
    // away.
    ~Simulators()
    {
        for (auto &p : m_processes) {
            p->terminate();
            p->waitForFinished();
        }
    }
    // Read each iteration to build the FleetUpdate.
    const QList<DeviceEntry> &devices() const { return m_devices; }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QList<DeviceEntry> m_devices;
};

// range(0) is the number of simulated devices and range(1) the number of jobs. The processes start
// once, outside the loop, and each iteration builds a new FleetUpdate.
void BM_VerifyFleet(benchmark::State &state)
{
    Simulators sims(int(state.range(0)));
    FleetOptions options;
    options.verify = true;
    options.ping = false;
    options.jobs = int(state.range(1));
    for (auto _ : state) {
        FleetUpdate verify(sims.devices(), options);
        const FleetReport report = verify.run();
        if (!report.allDone())
            state.SkipWithError("a device did not verify as the same");
    }
}
// Measured on real time, since the work happens in the gwsim processes and over UDP, not in this
// thread's CPU time.
BENCHMARK(BM_VerifyFleet)->Args({1, 8})->Args({20, 8})->Args({20, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
