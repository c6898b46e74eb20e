// The data map and its rules on a maximal configuration (512 + 512 frames of
// 8 bytes, 250 variables), and opening the map window on it.
//
// Receive bytes cover the array about twice over and the variables eight bytes
// each, every tenth Read Only: every rule has work to do.

#include "datamap/DataMap.h"
#include "editors/DataMapWindow.h"
#include "ui/AppContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a list of 512 enabled eight-byte frames under the given root element. offset shifts the
// byte values so that the receive and transmit lists differ.
QByteArray frames(const char *root, int offset)
{
    QByteArray xml = QByteArray("<") + root + ">";
    for (int row = 0; row < 512; ++row) {
        // Identifiers are decimal and start at 1, so they are unique within each list.
        xml += "<row Enable=\"Y\" COBID=\"" + QByteArray::number(row + 1) + "\" CAN_Type=\"2.0A (11 bits)\" Dim=\"8\"";
        for (int n = 1; n <= 8; ++n)
            xml += " Byte" + QByteArray::number(n) + "=\"" + QByteArray::number((offset + row * 8 + n) % 2000) + "\"";
        xml += " Mnemonic=\"frame\"/>";
    }
    return xml + "</" + root + ">";
}

QByteArray variables()
{
    QByteArray xml = "<OPC_UA_Server><OPC_UA_Server_Variables>";
    for (int row = 0; row < 250; ++row) {
        // Each variable is 8 bytes at position row × 8, so the 250 variables fill 0 to 1999 with
        // no gap. Rows 0, 10, 20 and so on are Read Only.
        xml += "<row Enable=\"Y\" Type=\"UInt64\" Position=\"" + QByteArray::number(row * 8) + "\" Length=\"8\" Name=\"v"
               + QByteArray::number(row) + "\" ReadWrite=\"" + (row % 10 ? "Read/Write" : "Read Only") + "\" Mnemonic=\"\"/>";
    }
    return xml + "</OPC_UA_Server_Variables></OPC_UA_Server>";
}

// Owns the temporary folder that holds the three files. The folder lasts as long as the object.
struct Configuration
{
    QTemporaryDir dir;
    Configuration()
    {
        const QList<std::pair<const char *, QByteArray>> files{{"OPC_UA_Server.xml", variables()},
                                                               {"CAN_Rec_Frames.xml", frames("Receive_Frames", 0)},
                                                               {"CAN_Send_Frames.xml", frames("Transmit_Frames", 7)}};
        for (const auto &[name, bytes] : files) {
            QFile f(dir.filePath(QLatin1String(name)));
            // A file that cannot be opened is skipped without notice, and nothing reports the
            // failure.
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
    }
};

const Configuration &configuration()
{
    // One folder shared by every benchmark. It is created on first use, before any timed loop.
    static const Configuration c;
    return c;
}

void BM_MapAndRules(benchmark::State &state)
{
    // The files are read once, before the loop, so only building the map and checking it are
    // timed.
    const DataMap::TakenRows rows = DataMap::loadMapFiles(configuration().dir.path()).rows;
    for (auto _ : state) {
        const DataMap::Map map = DataMap::buildDataMap(rows);
        const QList<DataMap::Issue> issues = DataMap::checkIntegrity(rows, map);
        benchmark::DoNotOptimize(issues.size());
    }
}
BENCHMARK(BM_MapAndRules)->Unit(benchmark::kMicrosecond);

void BM_AnalyseFolder(benchmark::State &state)
{
    for (auto _ : state) {
        // Here reading the files is also timed, once in every iteration.
        const DataMap::Analysis a = DataMap::analyseFolder(configuration().dir.path());
        benchmark::DoNotOptimize(a.issues.size());
    }
}
BENCHMARK(BM_AnalyseFolder)->Unit(benchmark::kMicrosecond);

void BM_MapJson(benchmark::State &state)
{
    // The analysis runs once, before the loop, so only the JSON conversion is timed.
    const DataMap::Analysis a = DataMap::analyseFolder(configuration().dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(DataMap::mapJson(a.map, a.issues).size());
}
BENCHMARK(BM_MapJson)->Unit(benchmark::kMicrosecond);

// From the button press to the window shown and painted, files read.
void BM_OpenMapWindow(benchmark::State &state)
{
    AppContext context;
    context.lang.reset();
    // Name and path are set directly rather than through openConfiguration, so the window reads
    // the benchmark folder.
    context.state.configurationName = QStringLiteral("Maximal");
    context.state.configurationPath = configuration().dir.path();
    for (auto _ : state) {
        // A new window every iteration. Construction, showing, painting and event processing all
        // fall inside the timing.
        DataMapWindow window(context, {});
        window.show();
        window.repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.analysis().issues.size());
        // Only hiding is kept out of the timing. The window's destruction at the end of the
        // iteration is timed.
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMapWindow)->Unit(benchmark::kMillisecond);

} // namespace

// QApplication is needed here because BM_OpenMapWindow creates a widget.
int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
