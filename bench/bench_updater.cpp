// The updater sending both images of a maximal configuration (bank1.bin,
// 2048 bytes, and bank2.bin at its largest, 131072 bytes) to a simulated
// device on 127.0.0.1, with read-back: once to a simulator in this process,
// once to a gwsim process that saves its memory file on every commit.

#include "compiler/ImageCompiler.h"
#include "update/DeviceSimulator.h"
#include "update/UpdaterEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

UpdaterJob maximalJob()
{
    auto image = [](qsizetype size, int seed) {
        QByteArray b(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            b[i] = char((i * 31 + seed) & 0xFF);
        return b;
    };
    UpdaterOperation bank1;
    bank1.startAddress = Image::ParameterImageAddress;
    bank1.data = image(Image::ParameterImageSize, 1);
    bank1.readBack = true;
    UpdaterOperation bank2;
    bank2.startAddress = Image::TableImageAddress;
    bank2.data = image(Image::BufferSize, 2);
    bank2.readBack = true;
    bank2.goToAppAfter = true;
    UpdaterJob job;
    job.operations = {bank1, bank2};
    return job;
}

bool runJob(const UpdaterJob &job, quint16 port)
{
    UpdaterEngine engine;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&engine, &UpdaterEngine::finished, &loop, [&](bool result) {
        ok = result;
        loop.quit();
    });
    engine.start(job, QHostAddress(QHostAddress::LocalHost), port);
    loop.exec();
    return ok;
}

void BM_UpdateInProcessSimulator(benchmark::State &state)
{
    SimulatorServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    const UpdaterJob job = maximalJob();
    for (auto _ : state) {
        if (!runJob(job, server.port())) {
            state.SkipWithError("update failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * job.totalBytes());
}
BENCHMARK(BM_UpdateInProcessSimulator)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateGwsimProcess(benchmark::State &state)
{
    QTemporaryDir dir;
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const quint16 port = probe.localPort();
    probe.close();
    QProcess gwsim;
    gwsim.start(QStringLiteral(CFX_RUNTIME_DIR "/gwsim"),
                {QStringLiteral("--port"), QString::number(port), QStringLiteral("--memory"), dir.filePath(QStringLiteral("device.mem"))});
    QByteArray out;
    while (!out.contains("listening") && gwsim.waitForReadyRead(10000))
        out += gwsim.readAllStandardOutput();
    if (!out.contains("listening")) {
        state.SkipWithError("gwsim did not start");
        return;
    }
    // Its log would fill the pipe otherwise.
    QObject::connect(&gwsim, &QProcess::readyReadStandardOutput, &gwsim, [&gwsim] { gwsim.readAllStandardOutput(); });
    const UpdaterJob job = maximalJob();
    for (auto _ : state) {
        if (!runJob(job, port)) {
            state.SkipWithError("update failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * job.totalBytes());
    gwsim.terminate();
    gwsim.waitForFinished(10000);
}
BENCHMARK(BM_UpdateGwsimProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: as many request/answer exchanges of full-size datagrams over
// loopback as the update makes (a hello, a write and a read per 1 KiB chunk,
// a commit per image, the go-to-application), to an echo socket in this process.
void BM_LoopbackExchangesFloor(benchmark::State &state)
{
    constexpr int Chunk = 1024;
    const UpdaterJob job = maximalJob();
    int exchanges = 2; // hello, go to application
    for (const UpdaterOperation &op : job.operations)
        exchanges += 2 * int((op.data.size() + Chunk - 1) / Chunk) + 1;
    QUdpSocket echo;
    QUdpSocket client;
    if (!echo.bind(QHostAddress::LocalHost, 0) || !client.bind(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("cannot bind on 127.0.0.1");
        return;
    }
    QObject::connect(&echo, &QUdpSocket::readyRead, &echo, [&echo] {
        while (echo.hasPendingDatagrams()) {
            const QNetworkDatagram d = echo.receiveDatagram();
            echo.writeDatagram(d.makeReply(d.data()));
        }
    });
    const QByteArray datagram(Chunk + 20, 'x');
    for (auto _ : state) {
        for (int i = 0; i < exchanges; ++i) {
            QEventLoop loop;
            QObject::connect(&client, &QUdpSocket::readyRead, &loop, &QEventLoop::quit);
            client.writeDatagram(datagram, QHostAddress::LocalHost, echo.localPort());
            loop.exec();
            while (client.hasPendingDatagrams())
                client.receiveDatagram();
        }
    }
    state.counters["exchanges"] = exchanges;
}
BENCHMARK(BM_LoopbackExchangesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
