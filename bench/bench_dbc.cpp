// Reading and planning a large CAN database (1,000 messages, about 1 MB)
// against the floor of reading the file's bytes.

#include "BenchMain.h"
#include "dbc/DbcReader.h"
#include "dbc/ImportPlan.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "language/TextDecoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A database as a bus description tool writes it: nodes, messages with eight
// signals each (some Motorola, some bit fields), comments, value lists and
// cycle times.
QByteArray largeDatabase()
{
    QByteArray text = "VERSION \"generated\"\n\nNS_ :\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\nBS_:\n\n"
                      "BU_: Gateway EngineControl BodyControl Instrument\n\n";
    // Collects the value lists, comments and attribute values so they follow every message and the
    // attribute definition, which is appended just before them.
    QByteArray tail;
    for (int m = 0; m < 1000; ++m) {
        const QByteArray id = QByteArray::number(m < 500 ? 0x100 + m : 0x80000000u + 0x18FF0000u + m);
        const QByteArray name = "Message_" + QByteArray::number(m) + "_StatusInformation";
        text += "BO_ " + id + " " + name + ": 8 EngineControl\n";
        for (int s = 0; s < 8; ++s) {
            const QByteArray sig = "Signal_" + QByteArray::number(s) + "_MeasuredValue";
            QByteArray layout;
            // Layouts by signal: signals 0–3 are Intel unsigned bytes at bits 0, 8, 16 and 24.
            // Signals 4 and 5 are Motorola signed 16-bit values starting at bits 39 and 55.
            // Signals 6 and 7 are single bits at bits 0 and 1.
            if (s < 4)
                layout = QByteArray::number(s * 8) + "|8@1+";
            else if (s < 6)
                layout = QByteArray::number(32 + (s - 4) * 16 + 7) + "|16@0-";
            else
                layout = QByteArray::number(s - 6) + "|1@1+";
            // The range matches factor and offset on 16 raw bits: 65535 × 0.125 − 40 = 8151.875.
            text += " SG_ " + sig + " : " + layout + " (0.125,-40) [-40|8151.875] \"degC\" Gateway,Instrument,BodyControl\n";
            if (s == 0)
                tail += "VAL_ " + id + " " + sig + " 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not available\" ;\n";
        }
        text += "\n";
        // The comment text holds a newline inside its quotes, so the reader meets multi-line
        // strings 1000 times.
        tail += "CM_ BO_ " + id + " \"Status information of unit " + QByteArray::number(m)
                + ", sent cyclically;\nsecond line of the description\";\n";
        tail += "BA_ \"GenMsgCycleTime\" BO_ " + id + " 100;\n";
    }
    text += "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_DEF_ \"GenMsgCycleTime\" 0;\n";
    return text + tail;
}

// The temporary directory, and the database written into it, last as long as this object.
struct File
{
    QTemporaryDir dir;
    // Initialised after `dir`, because members are constructed in declaration order.
    QString path = dir.filePath("bus.dbc");
    File()
    {
        QFile f(path);
        // write returns −1 on error, and the run stops before any timing.
        if (!f.open(QIODevice::WriteOnly) || f.write(largeDatabase()) < 0)
            qFatal("cannot write the database");
    }
};

File &file()
{
    // Built on first use and shared by all three benchmarks, so the roughly 1 MB text is generated
    // only once per process.
    static File f;
    return f;
}

QByteArray readBytes()
{
    QFile f(file().path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the database");
    return f.readAll();
}

void BM_ReadFileOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readBytes());
    // One extra untimed read reports the file size beside the timing.
    state.counters["bytes"] = double(readBytes().size());
}
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadAndDecode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeText(readBytes()));
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMicrosecond);

void BM_ParseAndPlan(benchmark::State &state)
{
    using namespace DbcImport;
    // These empty receive, send and variable tables are built once, outside the loop; planImport
    // plans against them in every iteration.
    const RuleTable receive = receiveFrames().format.emptyTable();
    const RuleTable send = sendFrames().format.emptyTable();
    const RuleTable variables = OpcUa::format().emptyTable();
    qsizetype messages = 0;
    for (auto _ : state) {
        // Each iteration reads the file from disk again, so the read floor is part of this time.
        const Dbc::ReadResult r = Dbc::readDatabaseFile(file().path);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        // Kept from the last iteration and reported as a counter; it should be 1000.
        messages = r.database->messages.size();
        // The first selection is Kind::All; the second is default-constructed.
        const Picks picks = pickMessages(*r.database, Selection{Selection::Kind::All, {}}, Selection{});
        benchmark::DoNotOptimize(planImport(*r.database, picks, ArrayOrder::Little, receive, send, variables));
    }
    state.counters["messages"] = double(messages);
}
BENCHMARK(BM_ParseAndPlan)->Unit(benchmark::kMicrosecond);

} // namespace

// Runs the registered benchmarks with a QCoreApplication.
int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
