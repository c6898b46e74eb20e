// Verifying devices: ReadLive and ChecksumLive on the simulated device, and
// cfxtool verify as a whole process against gwsim processes on 127.0.0.1, whose
// logs show that nothing but those requests reached them.

#include "common/Checksum.h"
#include "commission/FleetUpdate.h"
#include "compiler/ImageCompiler.h"
#include "update/DeviceSimulator.h"
#include "update/UpdateProtocol.h"
#include "CfxtoolRun.h"
#include "GwsimProcess.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using namespace UpdateProtocol;

// A device holding exactly the expected images: one checksum of each, nothing read.
constexpr int Checksums = 2;
// Otherwise the checksums, then bank1.bin in 2 reads, the configuration's own bank2.bin (32807 bytes) in 33.
constexpr int ReadsOfBothImages = Checksums + 35;
// When the device's bank2.bin runs on past that: both again, the 128 KiB where bank2.bin loads in 128.
constexpr int ReadsOfLongerImages = ReadsOfBothImages + 130;

// One enabled 11-bit receive frame at COB-ID 0x181 with two data bytes, 10 and 11; the drifted and
// fleet cases change these bytes on the device and expect the difference to be named as Byte1 or
// Byte2 of receive 0x181.
const QByteArray Receive = "<Receive_Frames><row Enable=\"Y\" COBID=\"0x181\" CAN_Type=\"2.0A (11 bits)\" Dim=\"2\" TimeOut=\"0\" "
                           "Byte1=\"10\" Byte2=\"11\"/></Receive_Frames>";
// One read-only Float variable named Speed; the "longer" case appends an Extra row to a copy of
// this text, so the device's table image grows past the configuration's.
const QByteArray Variables = "<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Float\" Position=\"10\" Length=\"4\" "
                             "Name=\"Speed\" ReadWrite=\"Read Only\"/></OPC_UA_Server_Variables></OPC_UA_Server>";

// Writes the three XML files of a configuration into `folder`; the && chain stops at the first
// failed write and returns false. A different `variables` text gives a second configuration that
// differs only in its variable list.
bool writeConfiguration(const QString &folder, const QByteArray &variables = Variables)
{
    return writeFile(folder + QStringLiteral("/ParGen.xml"), "<Par_Gen><CAN_BAUDRATE>6</CAN_BAUDRATE></Par_Gen>")
           && writeFile(folder + QStringLiteral("/CAN_Rec_Frames.xml"), Receive)
           && writeFile(folder + QStringLiteral("/OPC_UA_Server.xml"), variables);
}

// A device memory that holds the images of `folder` where the update puts them.
QByteArray memoryHolding(const QString &folder)
{
    // Compiles the folder with the same compiler verify uses, so these bytes are exactly what
    // verify expects to find on the device.
    const CompiledImages images = compileFolder(folder);
    // The rest of memory stays 0xFF, the value the "erased" case fills everything with.
    QByteArray memory(qsizetype(DeviceMemorySize), char(0xFF));
    // Each image is overwritten in place at its fixed address; replace() with the image's own size
    // leaves the total size unchanged.
    memory.replace(Image::ParameterImageAddress, images.bank1.size(), images.bank1);
    memory.replace(Image::TableImageAddress, images.bank2.size(), images.bank2);
    return memory;
}

// cfxtool verify with short waits for an answer.
CfxtoolRun verify(const QStringList &args)
{
    // Starting from the process environment keeps whatever the child needs to run; only the two
    // timing variables are added on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // 150 ms per answer and a single retry keep the dead-port case short; both lie inside the
    // ranges the environment help gives, 1 to 60000 ms and 0 to 100.
    env.insert(QStringLiteral("CFXTOOL_REPLY_TIMEOUT_MS"), QStringLiteral("150"));
    env.insert(QStringLiteral("CFXTOOL_RETRIES"), QStringLiteral("1"));
    // The subcommand "verify" is put in front of the caller's arguments.
    return cfxtool(QStringList{QStringLiteral("verify")} + args, 120000, env);
}

// The requests a gwsim log shows besides ReadLive: its lines naming another command.
QStringList otherRequests(const QByteArray &log)
{
    QStringList other;
    for (const QByteArray &line : log.split('\n')) {
        // Each pattern has a leading space, so it matches a word on its own rather than the end of
        // another word; a line with any of them counts.
        if (line.contains(" write ") || line.contains(" commit ") || line.contains(" hello") || line.contains(" switch")
            || line.contains(" go to application") || line.contains(" read ") || line.contains("refused"))
            other << QString::fromUtf8(line);
    }
    // An empty list means the log names none of these commands, which is what every verify check
    // below requires.
    return other;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name.
class TestVerify : public QObject
{
    Q_OBJECT

private slots:
    // ReadLive answers from the live memory and leaves a run in progress as it is.
    void readLiveLeavesARunAlone()
    {
        // The live memory is a seeded pattern, so every address holds a known byte that a write
        // can be told apart from.
        DeviceSimulator device;
        const QByteArray live = pattern(qsizetype(DeviceMemorySize), 1);
        QVERIFY(device.setMemory(live));
        // Each request is encoded, handled and decoded like a datagram; dereferencing `reply`
        // assumes the simulator answers every request sent here.
        auto serve = [&device](const Packet &p) { return decode(*device.handle(encode(p)).reply).packet; };

        // Hello comes first, so the write, the reads and the commit below all happen inside one
        // run.
        QCOMPARE(serve(helloRequest(1)).status, quint8(Ok));
        const QByteArray fresh(16, 'x');
        QCOMPARE(serve(writeRequest(2, 0x100, fresh)).status, quint8(Ok));
        QCOMPARE(serve(readRequest(3, 0x100, 16)).payload, fresh);            // the working copy
        QCOMPARE(serve(readLiveRequest(4, 0x100, 16)).payload, live.mid(0x100, 16)); // what runs
        // This range starts 8 bytes before the end and asks for 16, so it overruns by 8 and is
        // refused with OutOfRange rather than answered short.
        QCOMPARE(serve(readLiveRequest(5, DeviceMemorySize - 8, 16)).status, quint8(OutOfRange));
        // A zero length is a separate error, BadLength, not OutOfRange.
        QCOMPARE(serve(readLiveRequest(6, 0, 0)).status, quint8(BadLength));
        // The run goes on after the reads, and its writes become live.
        QCOMPARE(serve(commitRequest(7, 0x100, 16, crc32Of(fresh))).status, quint8(Ok));
        QCOMPARE(serve(switchRequest(8)).status, quint8(Ok));
        // Only after the switch do the written bytes appear in the live memory.
        QCOMPARE(device.liveMemory().mid(0x100, 16), fresh);
    }

    // ChecksumLive answers the CRC-32 of the live memory, whatever a run has written.
    void checksumLiveReadsWhatRuns()
    {
        DeviceSimulator device;
        // A different seed from the ReadLive test, so the two live memories are distinct.
        const QByteArray live = pattern(qsizetype(DeviceMemorySize), 3);
        QVERIFY(device.setMemory(live));
        auto serve = [&device](const Packet &p) { return decode(*device.handle(encode(p)).reply).packet; };
        // The checksum comes back as the first four payload bytes, read as a little-endian 32-bit
        // value.
        auto crcOf = [](const Packet &reply) { return qFromLittleEndian<quint32>(reply.payload.constData()); };

        QCOMPARE(serve(helloRequest(1)).status, quint8(Ok));
        // This write lands inside the range checksummed next; the answer still has to match the
        // untouched live pattern.
        QCOMPARE(serve(writeRequest(2, 0x80000, QByteArray(16, 'x'))).status, quint8(Ok));
        const Packet whole = serve(checksumLiveRequest(3, 0x80000, 40000)); // past one datagram's payload
        QCOMPARE(whole.status, quint8(Ok));
        QCOMPARE(whole.payload.size(), 4);
        QCOMPARE(crcOf(whole), crc32Of(live.mid(0x80000, 40000)));
        // The whole memory in one request also gives the CRC-32 of the entire live pattern.
        QCOMPARE(crcOf(serve(checksumLiveRequest(4, 0, quint32(DeviceMemorySize)))), crc32Of(live));
        QCOMPARE(serve(checksumLiveRequest(5, DeviceMemorySize - 8, 16)).status, quint8(OutOfRange));
        QCOMPARE(serve(checksumLiveRequest(6, 0, 0)).status, quint8(BadLength));
        // The payload is cut short by one byte and the length field is set to match, so the packet
        // is consistent in itself and only its content is too short; that still gives BadLength.
        Packet noLength = checksumLiveRequest(7, 0, 16);
        noLength.payload.chop(1);
        noLength.length = quint16(noLength.payload.size());
        QCOMPARE(serve(noLength).status, quint8(BadLength));
    }

    // One device each: the same, one byte changed, erased, no device on the port.
    void oneDevice_data()
    {
        QTest::addColumn<QString>("memory"); // "same", "drifted", "erased", "none"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("reads");
        // An up-to-date device exits 0; an empty `named` requires an empty message and no changes,
        // and only the two checksums are served.
        QTest::newRow("updated device") << "same" << 0 << "same" << QString() << Checksums;
        // A single changed byte in the table image must appear as one change line, and both images
        // are read back.
        QTest::newRow("one byte changed") << "drifted" << 2 << "differs" << "receive 0x181: Byte1 10 -> 12 (row 1 -> 1)"
                                          << ReadsOfBothImages;
        // The device holds images compiled from a configuration with one more variable, so verify
        // reports that variable as added and reads the longer range as well.
        QTest::newRow("longer image on the device") << "longer" << 2 << "differs" << "variable Extra: added"
                                                    << ReadsOfLongerImages;
        QTest::newRow("erased device") << "erased" << 2 << "differs" << "holds no configuration" << ReadsOfBothImages;
        // No simulator is started for a dead port, so there are no reads and no log to check.
        QTest::newRow("dead port") << "none" << 2 << "no-answer" << "does not answer" << 0;
    }

    void oneDevice()
    {
        QFETCH(QString, memory);
        QFETCH(int, exitCode);
        QFETCH(QString, outcome);
        QFETCH(QString, named);
        QFETCH(int, reads);
        // The configuration and device files live in a temporary folder that is removed when `dir`
        // goes out of scope.
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config"));
        QVERIFY(writeConfiguration(config));
        QByteArray bytes = memoryHolding(config);
        // For "longer" the device gets the images of a second folder whose variable list adds an
        // Int32 row named Extra; the configuration under test stays unchanged.
        if (memory == QLatin1String("longer")) {
            const QString other = dir.filePath(QStringLiteral("other"));
            QVERIFY(writeConfiguration(other, QByteArray(Variables).replace("</OPC_UA_Server_Variables>",
                                                                           "<row Enable=\"Y\" Type=\"Int32\" Position=\"40\" Length=\"4\" "
                                                                           "Name=\"Extra\" ReadWrite=\"Read Only\"/></OPC_UA_Server_Variables>")));
            bytes = memoryHolding(other);
        }
        if (memory == QLatin1String("drifted"))
            bytes[Image::TableImageAddress + 16] = 12; // Byte1 of the first frame slot
        if (memory == QLatin1String("erased"))
            bytes.fill(char(0xFF));
        const QString memoryFile = dir.filePath(QStringLiteral("device.bin"));
        QVERIFY(writeFile(memoryFile, bytes));

        Gwsim sim;
        // A free port with nothing listening on it is the dead-port case; every other case
        // replaces this address with the simulator's.
        QString device = QStringLiteral("127.0.0.1:%1").arg(freePort());
        if (memory != QLatin1String("none")) {
            QVERIFY(sim.start(memoryFile));
            device = sim.device();
        }
        // --no-ping keeps any request outside verify itself from reaching the simulator, and
        // --json gives the output parsed below.
        const CfxtoolRun run = verify({config, QStringLiteral("--device"), device, QStringLiteral("--no-ping"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, exitCode);
        // Output that is not a JSON object gives an empty object here, and the outcome comparison
        // then fails.
        const QJsonObject result = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(result[u"outcome"].toString(), outcome);
        // The message comes first, then one formatted line per change; for the drifted device this
        // gives "receive 0x181: Byte1 10 -> 12 (row 1 -> 1)".
        QStringList said{result[u"message"].toString()};
        for (const QJsonValue &c : result[u"changes"].toArray()) {
            const QJsonObject o = c.toObject();
            // The five-string arg() fills %1 to %5, and each following arg() fills the lowest
            // marker left, %6 and then %7.
            said << QStringLiteral("%1 %2: %3 %4 -> %5 (row %6 -> %7)")
                        .arg(o[u"area"].toString(), o[u"key"].toString(), o[u"field"].toString(), o[u"old"].toString(), o[u"new"].toString())
                        .arg(o[u"oldRow"].toInt())
                        .arg(o[u"newRow"].toInt());
        }
        // An empty `named` requires exactly an empty message and no change lines; otherwise
        // `named` must appear somewhere in the joined text. A failure prints everything that was
        // said.
        QVERIFY2(named.isEmpty() ? said == QStringList{QString()} : said.join(u'\n').contains(named), qPrintable(said.join(u'\n')));
        if (memory != QLatin1String("none")) {
            QCOMPARE(sim.servedBeforeNow(), reads); // the log is whole from here on
            // Requests whose log lines name writes, commits, hellos, switches, plain reads or
            // refusals must be absent.
            QCOMPARE(otherRequests(sim.log()), QStringList());
            // The up-to-date device is verified a second time from loose images instead of a
            // configuration folder, without --json, so only the exit code is checked.
            if (memory == QLatin1String("same")) {
                // A folder of images serves as well as the configuration.
                const CompiledImages images = compileFolder(config);
                QVERIFY(writeFile(dir.filePath(QStringLiteral("images/bank1.bin")), images.bank1));
                QVERIFY(writeFile(dir.filePath(QStringLiteral("images/bank2.bin")), images.bank2));
                QCOMPARE(verify({dir.filePath(QStringLiteral("images")), QStringLiteral("--device"), device, QStringLiteral("--no-ping")}).exitCode, 0);
            }
            // The memory file after stopping must equal what was written before, byte for byte, so
            // neither verify run changed the device.
            QCOMPARE(sim.stopAndRead(), bytes); // nothing kept anew
        }
    }

    // Ten devices, two of them drifted: both named, the other eight the same, exit 2.
    void fleet()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config"));
        QVERIFY(writeConfiguration(config));
        const QByteArray good = memoryHolding(config);
        std::vector<std::unique_ptr<Gwsim>> sims;
        // The list begins with a comment line, which the devices file has to accept.
        QByteArray list = "# the plant\n";
        for (int i = 0; i < 10; ++i) {
            QByteArray bytes = good;
            // Devices 3 and 7 get Byte2 set to 23 and 27 instead of 11, the values the two change
            // lines checked at the end expect.
            if (i == 3 || i == 7)
                bytes[Image::TableImageAddress + 18] = char(20 + i); // Byte2 of the first frame slot
            const QString memoryFile = dir.filePath(QStringLiteral("device%1.bin").arg(i));
            QVERIFY(writeFile(memoryFile, bytes));
            sims.push_back(std::make_unique<Gwsim>());
            QVERIFY(sims.back()->start(memoryFile));
            // Each list line gives a device address and the configuration folder "config", which
            // sits beside devices.txt in the temporary folder.
            list += sims.back()->device().toUtf8() + " config\n";
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("devices.txt")), list));

        // Four jobs over ten devices means several simulators are verified at the same time.
        const CfxtoolRun run = verify({QStringLiteral("--devices"), dir.filePath(QStringLiteral("devices.txt")), QStringLiteral("--jobs"),
                                QStringLiteral("4"), QStringLiteral("--no-ping")});
        QCOMPARE(run.exitCode, 2);
        const QString out = QString::fromUtf8(run.out);
        for (int i = 0; i < 10; ++i) {
            // Each device has a tab-separated line: address, configuration, outcome.
            const QString head = sims[size_t(i)]->device() + QStringLiteral("\tconfig\t") + (i == 3 || i == 7 ? "differs" : "same");
            QVERIFY2(out.contains(head), qPrintable(out));
            // Only the two drifted devices are read back; the eight matching ones answer just the
            // two checksums.
            QCOMPARE(sims[size_t(i)]->servedBeforeNow(), i == 3 || i == 7 ? ReadsOfBothImages : Checksums);
            QCOMPARE(otherRequests(sims[size_t(i)]->log()), QStringList());
        }
        QVERIFY2(out.contains(QStringLiteral("receive 0x181: Byte2 11 -> 23")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("receive 0x181: Byte2 11 -> 27")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("10 devices: 8 same, 2 differ or failed")), qPrintable(out));
    }

    // Older devices answer UnknownCommand to what they do not know: one that
    // knows ReadLive but not ChecksumLive is read back and found the same; one
    // that knows neither is refused, with the reason.
    void olderDevice_data()
    {
        QTest::addColumn<bool>("knowsReadLive");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("named");
        QTest::newRow("knows ReadLive") << true << "same" << QString();
        QTest::newRow("knows neither") << false << "refused" << "read-live";
    }

    void olderDevice()
    {
        QFETCH(bool, knowsReadLive);
        QFETCH(QString, outcome);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config"));
        QVERIFY(writeConfiguration(config));
        // An in-process simulator is used instead of gwsim so that a reply filter can rewrite its
        // answers.
        SimulatorServer older;
        QVERIFY(older.device().setMemory(memoryHolding(config)));
        // Port 0 lets the system choose a free port, which port() then reports.
        QVERIFY(older.listen(QHostAddress::LocalHost, 0));
        // The filter edits each reply in place. When the device knows ReadLive, only ChecksumLive
        // answers become UnknownCommand; otherwise every answer does, with an empty payload and a
        // zero length.
        older.setReplyFilter([knowsReadLive](QByteArray &reply) {
            Packet p = decode(reply).packet;
            if (knowsReadLive && p.command() != ChecksumLive)
                return true;
            p.status = UnknownCommand;
            p.payload.clear();
            p.length = 0;
            reply = encode(p);
            return true;
        });
        DeviceEntry device;
        device.endpoint.address = QHostAddress::LocalHost;
        device.endpoint.port = older.port();
        // The same folder serves as both the configuration and its path.
        device.configuration = device.configurationPath = config;
        FleetOptions options;
        options.verify = true;
        options.ping = false;
        options.timing.replyTimeoutMs = 150;
        FleetReport report;
        // The simulator answers from this thread's loop while the verify runs in another.
        QEventLoop loop;
        // The worker assigns `report`, and the test reads it only after wait(), so the two threads
        // never touch it at the same time.
        std::unique_ptr<QThread> worker(QThread::create([&] { report = FleetUpdate({device}, options).run(); }));
        // The loop runs until the worker finishes, and the simulator answers from that loop;
        // wait() then makes sure the thread has fully ended before the unique_ptr destroys it.
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        QCOMPARE(report.results.size(), 1);
        QCOMPARE(outcomeName(report.results.first().outcome), outcome);
        QVERIFY2(report.results.first().message.contains(named), qPrintable(report.results.first().message));
        // The report counts as all done only when the outcome is "same".
        QCOMPARE(report.allDone(), outcome == QLatin1String("same"));
    }

    void badUsage_data()
    {
        // Each row is a misuse of verify that must exit 1 and still print a JSON object with an
        // "error" key.
        QTest::addColumn<QStringList>("args");
        // --read-back is an update option and is refused by verify.
        QTest::newRow("an update option") << QStringList{"dir", "--device", "127.0.0.1", "--no-ping", "--read-back"};
        QTest::newRow("no device") << QStringList{"dir"};
        QTest::newRow("jobs without devices") << QStringList{"dir", "--device", "127.0.0.1", "--jobs", "2"};
        QTest::newRow("missing devices file") << QStringList{"--devices", "/nonexistent/devices.txt"};
    }

    void badUsage()
    {
        QFETCH(QStringList, args);
        // --json is added to every row, so even failed usage is reported as JSON.
        const CfxtoolRun run = verify(args + QStringList{QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(QJsonDocument::fromJson(run.out).object().contains(QStringLiteral("error")));
    }
};

// Runs the tests under a QCoreApplication without a GUI; the event loop in olderDevice needs this
// application object.
QTEST_GUILESS_MAIN(TestVerify)
#include "test_verify.moc"
