// The updater engine against a simulated device on 127.0.0.1, with the faults
// a real link and a real device have: lost replies, a device that goes quiet,
// a memory cell that does not take a write, a read path that alters a byte.

#include "update/DeviceSimulator.h"
#include "update/UpdaterEngine.h"
#include "TestFiles.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

using namespace UpdateProtocol;

namespace {

enum class Fault { None, LoseEveryThirdReply, QuietAfterTenReplies, StuckCell, CorruptReadBack, NoDevice };

// Fields that are not parameters here keep their UpdaterOperation defaults; tests that need CSS or
// internal data set those fields on the returned value.
UpdaterOperation operation(quint32 address, QByteArray data, bool readBack, bool goToApp)
{
    UpdaterOperation op;
    op.startAddress = address;
    op.data = std::move(data);
    op.readBack = readBack;
    op.goToAppAfter = goToApp;
    return op;
}

// The configuration mode: both images, read back, go to the application after the last.
UpdaterJob configurationJob()
{
    // Operation one writes 2048 bytes at 0x07000 and operation two writes 5000 bytes at 0x80000,
    // both read back. Only the second goes to the application, so the run ends with that request
    // and sends no Switch.
    UpdaterJob job;
    job.operations = {operation(0x07000, pattern(2048, 1), true, false), operation(0x80000, pattern(5000, 2), true, true)};
    return job;
}

} // namespace

// Lets Fault be stored in a QVariant, which QTest::addColumn and QFETCH need for the data-driven
// faults test.
Q_DECLARE_METATYPE(Fault)

class TestUpdaterEngine : public QObject
{
    Q_OBJECT

private:
    // Runs `job` to its end; the engine's own timeouts bound the wait.
    static bool run(UpdaterEngine &engine, const UpdaterJob &job, quint16 port)
    {
        // The spy must exist before start(), since a QSignalSpy records only emissions made after
        // it is built and the engine may finish quickly on an early failure.
        QSignalSpy finished(&engine, &UpdaterEngine::finished);
        engine.start(job, QHostAddress(QHostAddress::LocalHost), port);
        if (!finished.wait(60000))
            return false;
        // The first argument of the first finished emission is the success flag, which the tests
        // compare with error() being None.
        return finished.first().first().toBool();
    }

    // What the device serves, one summary per request, without the sender.
    void logRequests(SimulatorServer &server, QStringList &log)
    {
        // section(' ', 1) drops everything up to the first space, so a served line "<sender> write
        // 10 bytes at 0x07000" is logged as "write 10 bytes at 0x07000"; the outcome argument is
        // ignored.
        connect(&server, &SimulatorServer::served, this, [&log](const QString &line, const DeviceSimulator::Outcome &) {
            log << line.section(QLatin1Char(' '), 1);
        });
    }

private slots:
    void faults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<UpdaterEngine::Error>("error");

        QTest::newRow("clean link") << Fault::None << UpdaterEngine::Error::None;
        QTest::newRow("lost replies are retried") << Fault::LoseEveryThirdReply << UpdaterEngine::Error::None;
        // Timeout is for a device that answered earlier and then stops; Unreachable, in the last
        // row, is for a port that never answers at all.
        QTest::newRow("device goes quiet") << Fault::QuietAfterTenReplies << UpdaterEngine::Error::Timeout;
        QTest::newRow("cell does not take a write") << Fault::StuckCell << UpdaterEngine::Error::Refused;
        QTest::newRow("read-back differs") << Fault::CorruptReadBack << UpdaterEngine::Error::ReadBackMismatch;
        QTest::newRow("nobody answers") << Fault::NoDevice << UpdaterEngine::Error::Unreachable;
    }

    void faults()
    {
        QFETCH(Fault, fault);
        QFETCH(UpdaterEngine::Error, error);

        SimulatorServer server;
        // Bound to port 0, the socket gets a free port from the system and never reads, so every
        // request sent to it goes unanswered while no SimulatorServer listens.
        QUdpSocket silent; // holds a port that never answers
        quint16 port = 0;
        if (fault == Fault::NoDevice) {
            QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
            port = silent.localPort();
        } else {
            QVERIFY2(server.listen(QHostAddress::LocalHost, 0), qPrintable(server.errorString()));
            port = server.port();
        }

        // Counts every reply the filter sees, dropped ones included, so each fault keys off the
        // reply's position in the run.
        int replies = 0;
        // Returning false keeps the reply from the engine; returning true sends it, possibly after
        // the lambda has rewritten it in place. The captured references stay valid because the run
        // finishes inside this function.
        server.setReplyFilter([&](QByteArray &reply) {
            ++replies;
            // Replies 3, 6, 9 and so on are lost, and the engine must still recover and report
            // None.
            if (fault == Fault::LoseEveryThirdReply)
                return replies % 3 != 0;
            // Replies 1 to 10 pass and every later one is dropped, so the device seems to vanish
            // mid-run.
            if (fault == Fault::QuietAfterTenReplies)
                return replies <= 10;
            if (fault == Fault::CorruptReadBack) {
                Decoded d = decode(reply);
                // 0x80400 is 0x80000 + 1024, the read of the second kilobyte of the image at
                // 0x80000. Flipping bit 0x10 of payload byte 17 alters the byte for 0x80400 + 17 =
                // 0x80411, the address the error string must name.
                if (d.packet.command() == Read && d.packet.address == 0x80400) {
                    d.packet.payload[17] = char(d.packet.payload[17] ^ 0x10);
                    // Re-encoding recomputes the checksum, so the altered reply passes decoding
                    // and only the read-back comparison can catch it.
                    reply = encode(d.packet);
                }
            }
            return true;
        });
        if (fault == Fault::StuckCell) {
            // The cell at 0x80123 keeps its erased value whatever is written.
            connect(&server, &SimulatorServer::served, this, [&server](const QString &, const DeviceSimulator::Outcome &out) {
                // Only a request that changed the working memory can have touched the cell, so
                // other served requests leave it alone.
                if (!out.memoryChanged)
                    return;
                // The memory is copied, patched and set back. 0x80123 lies inside the 5000-byte
                // image at 0x80000 (0x80000 to 0x81387), so that image's commit is the one
                // refused.
                QByteArray m = server.device().memory();
                m[0x80123] = char(0xFF);
                server.device().setMemory(m);
            });
        }

        UpdaterEngine engine;
        engine.setTiming({50, 3});
        // Created before run() so every progress emission of the run is recorded.
        QSignalSpy progress(&engine, &UpdaterEngine::progress);
        const UpdaterJob job = configurationJob();
        const bool ok = run(engine, job, port);

        QCOMPARE(engine.error(), error);
        // Success and a None error must agree, and errorString() must be empty exactly on success.
        QCOMPARE(ok, error == UpdaterEngine::Error::None);
        QCOMPARE(engine.errorString().isEmpty(), ok);
        if (ok) {
            // On success each image must sit at its start address in the device's working memory,
            // byte for byte.
            for (const UpdaterOperation &op : job.operations)
                QCOMPARE(server.device().memory().mid(op.startAddress, op.data.size()), op.data);
            // Both images written and read back.
            QCOMPARE(progress.last().at(0).toLongLong(), 2 * job.totalBytes());
            QCOMPARE(progress.last().at(1).toLongLong(), 2 * job.totalBytes());
        }
        if (fault == Fault::CorruptReadBack)
            QVERIFY2(engine.errorString().contains(QStringLiteral("0x80411")), qPrintable(engine.errorString()));
        if (fault == Fault::StuckCell)
            QVERIFY2(engine.errorString().contains(QStringLiteral("commit at 0x80000")), qPrintable(engine.errorString()));
    }

    // The requests follow the job: images, their commits, CSS, read-back, and
    // go-to-application exactly after the operations that ask for it.
    void requestsFollowTheJob()
    {
        SimulatorServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QStringList log;
        logRequests(server, log);

        UpdaterJob job;
        // 1500 bytes go out as 1024 + 476, the second chunk at 0x8000 + 0x400 = 0x08400, and one
        // commit covers all 1500.
        UpdaterOperation firmware = operation(0x8000, pattern(1500, 3), false, true);
        // With writeCss set, the engine writes the single byte commandCss at addressCss and
        // commits it after the image's own commit.
        firmware.writeCss = true;
        firmware.addressCss = 0x07A00;
        firmware.commandCss = 0x02;
        UpdaterOperation parameters = operation(0x07000, pattern(10, 4), true, false);
        parameters.writeInternalData = true;
        parameters.widAddress = 0x07810;
        // The length is given because the bytes start with NULs; a QByteArray built from a bare
        // char pointer would stop at the first one and be empty.
        parameters.widData = QByteArray("\x00\x00\x00\x01", 4);
        // The firmware goes to the application though two operations follow, so go-to-application
        // can come mid-job. The last operation has no read-back and ends the job with
        // go-to-application rather than Switch.
        job.operations = {firmware, parameters, operation(0x80000, pattern(1024, 5), false, true)};

        UpdaterEngine engine;
        QVERIFY2(run(engine, job, server.port()), qPrintable(engine.errorString()));
        // The parameters' read-back comes only after both the image and its internal data are
        // written and committed; the internal-data bytes are not read back.
        const QStringList expected = {
            "hello",
            "write 1024 bytes at 0x08000", "write 476 bytes at 0x08400", "commit 1500 bytes at 0x08000",
            "write 1 bytes at 0x07A00", "commit 1 bytes at 0x07A00",
            "go to application",
            "write 10 bytes at 0x07000", "commit 10 bytes at 0x07000",
            "write 4 bytes at 0x07810", "commit 4 bytes at 0x07810",
            "read 10 bytes at 0x07000",
            "write 1024 bytes at 0x80000", "commit 1024 bytes at 0x80000",
            "go to application",
        };
        QCOMPARE(log, expected);
        // memory() is the working memory, which holds the CSS and internal-data bytes as soon as
        // they are written.
        QCOMPARE(server.device().memory().at(0x07A00), '\x02');
        QCOMPARE(server.device().memory().mid(0x07810, 4), QByteArray("\x00\x00\x00\x01", 4));
    }

    // A device with less memory than the job needs is found out before anything is written.
    void smallDeviceRefusedBeforeWriting()
    {
        SimulatorServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        server.setReplyFilter([](QByteArray &reply) {
            Decoded d = decode(reply);
            if (d.packet.command() == Hello) {
                // The Hello reply is rewritten to report 0x80000 bytes of memory. The job's second
                // image starts at 0x80000 and needs 5000 bytes more, so the engine must stop with
                // TooSmall.
                d.packet.payload = encodeHello({0x80000, quint16(MaxPayload)});
                reply = encode(d.packet);
            }
            return true;
        });
        UpdaterEngine engine;
        QVERIFY(!run(engine, configurationJob(), server.port()));
        QCOMPARE(engine.error(), UpdaterEngine::Error::TooSmall);
        // A working memory that is still entirely 0xFF shows the refusal came before any write was
        // served.
        QCOMPARE(server.device().memory(), QByteArray(qsizetype(DeviceMemorySize), char(0xFF)));
    }

    // The updater cut at every request (the device served it, the reply is
    // lost and nothing follows): what the device keeps is the old pair or the
    // new pair, never a mix, and the next whole run brings the new pair.
    void cutAtEveryRequestLeavesOldOrNewPair()
    {
        UpdaterJob oldJob;
        oldJob.operations = {operation(0x07000, pattern(2048, 11), false, false), operation(0x80000, pattern(5000, 12), false, true)};
        const UpdaterJob newJob = configurationJob();
        // Joins the 2048 bytes at 0x07000 and the 5000 bytes at 0x80000 of a memory image so whole
        // pairs can be compared.
        auto pairOf = [&](const QByteArray &memory) {
            return memory.mid(0x07000, 2048) + memory.mid(0x80000, 5000);
        };
        const QByteArray oldPair = oldJob.operations[0].data + oldJob.operations[1].data;
        const QByteArray newPair = newJob.operations[0].data + newJob.operations[1].data;

        int requests = 0;
        {
            SimulatorServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            UpdaterEngine engine;
            QVERIFY(run(engine, oldJob, server.port()));
            // Connected after the old run, so only the new job's requests are counted.
            connect(&server, &SimulatorServer::served, this, [&requests] { ++requests; });
            QVERIFY(run(engine, newJob, server.port()));
        }
        // Hello, two writes and a commit for 2048 bytes, five writes and a commit for 5000 bytes,
        // and one go-to-application make 11. That leaves 7 reads, 2 + 5 at 1024 bytes each.
        QCOMPARE(requests, 18);

        // Each cut gets a fresh server and engine, so no state from an earlier cut leaks in.
        for (int cut = 0; cut < requests; ++cut) {
            SimulatorServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            QByteArray kept;
            // The store stands for the device's kept copy: it records whatever memory the device
            // keeps and reports success by returning nullopt.
            server.device().setStore([&kept](const QByteArray &memory) -> std::optional<QString> {
                kept = memory;
                return std::nullopt;
            });
            UpdaterEngine engine;
            engine.setTiming({20, 0});
            QVERIFY(run(engine, oldJob, server.port()));
            QCOMPARE(pairOf(kept), oldPair);

            int served = 0;
            // Replies to the first cut requests pass. The request at index cut is served but its
            // reply is dropped, as would be any later one.
            server.setReplyFilter([&served, cut](QByteArray &) { return served++ < cut; });
            QVERIFY(!run(engine, newJob, server.port()));
            // cut + 1 shows the device served exactly one request whose reply was lost, and
            // nothing after it.
            QCOMPARE(served, cut + 1);
            // Only the last request, go-to-application, makes the new pair live; a cut anywhere
            // earlier must leave the old pair.
            const bool last = cut == requests - 1;
            QVERIFY2(pairOf(server.device().liveMemory()) == (last ? newPair : oldPair), qPrintable(QString::number(cut)));
            // The kept copy and the live memory must hold the same pair, so what is kept never
            // runs ahead of or behind what is live.
            QCOMPARE(pairOf(kept), pairOf(server.device().liveMemory()));

            // An empty filter restores plain replies, and the next whole run must replace the old
            // pair with the new one.
            server.setReplyFilter({});
            QVERIFY2(run(engine, newJob, server.port()), qPrintable(engine.errorString()));
            QCOMPARE(pairOf(kept), newPair);
        }
    }

    // A job that does not go to the application ends with Switch, which makes its writes live.
    void jobWithoutGoToAppEndsWithSwitch()
    {
        SimulatorServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QStringList log;
        logRequests(server, log);
        UpdaterJob job;
        job.operations = {operation(0x07000, pattern(10, 4), false, false)};
        UpdaterEngine engine;
        QVERIFY2(run(engine, job, server.port()), qPrintable(engine.errorString()));
        QCOMPARE(log, QStringList({"hello", "write 10 bytes at 0x07000", "commit 10 bytes at 0x07000", "switch"}));
        // liveMemory() holds the bytes only once the Switch has been served, just as after
        // go-to-application.
        QCOMPARE(server.device().liveMemory().mid(0x07000, 10), pattern(10, 4));
    }
};

QTEST_GUILESS_MAIN(TestUpdaterEngine)
#include "test_updater_engine.moc"
