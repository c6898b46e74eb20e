// The CAN database and OPC UA NodeSet exports of a maximal configuration,
// from the taken rows and from the folder's files, against the floor of
// reading and taking those rows.
//
// 512 receive and 512 send frames of 8 bytes and 250 variables of 8 bytes
// that fill the data array: each frame carries one variable whole, Intel in
// the receive frames and Motorola in the send frames, so every variable is a
// signal of about four frames, and every byte of every frame is described.

#include "BenchMain.h"
#include "datamap/DataMap.h"
#include "export/DbcExport.h"
#include "export/NodeSetExport.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// 250 variables of 8 bytes fill positions 0 to 1999.
constexpr int Variables = 250;

struct Folder
{
    QTemporaryDir dir;

    // Writes the three table files that loadMapFiles reads: the variables, the receive frames and
    // the send frames.
    Folder()
    {
        RuleTable variables = OpcUa::format().emptyTable();
        for (int v = 0; v < Variables; ++v) {
            const int row = v + 1;
            variables.setChecked(row, OpcUa::Enable, true);
            // Odd variables are UInt64 and even ones Double. Every tenth variable, from v = 0, is
            // Read Only.
            variables.setText(row, OpcUa::Type, QString::fromLatin1(v % 2 ? "UInt64" : "Double"));
            // Byte positions: v = 3 starts at 24.
            variables.setText(row, OpcUa::Position, QString::number(v * 8));
            variables.setText(row, OpcUa::Length, QStringLiteral("8"));
            variables.setText(row, OpcUa::Name, QStringLiteral("Plant.Line_%1.Value").arg(v));
            variables.setText(row, OpcUa::ReadWrite, QString::fromLatin1(v % 10 ? "Read/Write" : "Read Only"));
        }
        write(Image::OpcUaServerFile, tableDocument(variables, OpcUa::format()));
        write(Image::CanRecFramesFile, frames(receiveFrames(), false));
        write(Image::CanSendFramesFile, frames(sendFrames(), true));
    }

    // Rows are 1-based, so frame f sits in row f + 1. base is (f % 250) × 8, so frame 250 carries
    // variable 0 again. Receive frames list bytes base…base+7 ascending; send frames list them
    // descending. For f = 1 that is 8…15 in receive frames and 15…8 in send frames.
    static QByteArray frames(const FrameTable &kind, bool send)
    {
        RuleTable t = kind.format.emptyTable();
        for (int f = 0; f < Can::Rows; ++f) {
            const int row = f + 1;
            const int base = (f % Variables) * 8;
            t.setText(row, Can::Enable, QStringLiteral("Y"));
            // Send frames use 0x18FF0000 + f with the 29-bit type; receive frames use f with the
            // 11-bit type.
            t.setText(row, Can::CobId, QString::number(send ? 0x18FF0000 + f : f));
            t.setText(row, Can::Type, QString::fromLatin1(send ? Can::Type29Bit : Can::Type11Bit));
            t.setText(row, Can::Dimension, QStringLiteral("8"));
            for (int k = 0; k < 8; ++k)
                t.setText(row, kind.firstByte + k, QString::number(send ? base + 7 - k : base + k));
            // The column right after the eight bytes holds the frame's text.
            t.setText(row, kind.firstByte + 8, QStringLiteral("Frame %1").arg(f));
            if (send) {
                t.setText(row, Can::Send::OnTimer, QStringLiteral("Y"));
                // Timed send every 10 + f, which differs for each frame.
                t.setText(row, Can::Send::Time, QString::number(10 + f));
            }
        }
        return tableDocument(t, kind.format);
    }

    void write(const char *name, const QByteArray &bytes) const
    {
        QFile f(dir.filePath(QLatin1String(name)));
        // A short write is treated like a failed open, and the run stops.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", name);
    }
};

const Folder &folder()
{
    // Written once on first call; the folder stays for the whole process.
    static const Folder f;
    return f;
}

DataMap::TakenRows takenRows()
{
    // Loads the map files again on every call, which is what the folder benchmarks pay for.
    DataMap::MapFiles files = DataMap::loadMapFiles(folder().dir.path());
    if (files.failure)
        qFatal("%s", qPrintable(*files.failure));
    return files.rows;
}

void BM_TakeRowsOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(takenRows());
}
BENCHMARK(BM_TakeRowsOnly)->Unit(benchmark::kMicrosecond);

void BM_DbcFromRows(benchmark::State &state)
{
    // The rows are taken once; only the export is timed.
    const DataMap::TakenRows rows = takenRows();
    DbcExport::Result r;
    for (auto _ : state)
        benchmark::DoNotOptimize(r = DbcExport::exportDbc(rows));
    // Checked after the loop on the last result: every receive and send frame must be a message.
    if (!r.complete() || r.messages != 2 * Can::Rows)
        qFatal("the configuration is not exported whole");
    state.counters["bytes"] = double(r.text.size());
    state.counters["signals"] = double(r.variableSignals);
}
BENCHMARK(BM_DbcFromRows)->Unit(benchmark::kMicrosecond);

// takenRows inside the loop adds loading the files to each export.
void BM_DbcFromFolder(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DbcExport::exportDbc(takenRows()));
}
BENCHMARK(BM_DbcFromFolder)->Unit(benchmark::kMicrosecond);

void BM_NodeSetFromRows(benchmark::State &state)
{
    const DataMap::TakenRows rows = takenRows();
    NodeSetExport::Result r;
    for (auto _ : state)
        benchmark::DoNotOptimize(r = NodeSetExport::exportNodeSet(rows.variables, QStringLiteral("urn:gwx4410:Plant")));
    // All 250 variables must appear in the NodeSet.
    if (!r.complete() || r.variables != Variables)
        qFatal("the variables are not exported whole");
    state.counters["bytes"] = double(r.text.size());
}
BENCHMARK(BM_NodeSetFromRows)->Unit(benchmark::kMicrosecond);

void BM_NodeSetFromFolder(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NodeSetExport::exportNodeSet(takenRows().variables, QStringLiteral("urn:gwx4410:Plant")));
}
BENCHMARK(BM_NodeSetFromFolder)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
