// The two programs as whole processes: Ethernet_Update, copied into a
// temporary program folder beside its job (or, installed, with its job in the
// user's data folder), updates a gwsim on 127.0.0.1;
// failures end the updater with a non-zero code; gwsim survives garbage and
// never overwrites a file that is not its memory.

#include "update/UpdateProtocol.h"
#include "GwsimProcess.h"
#include "LoopbackPort.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <unistd.h>

using namespace UpdateProtocol;

namespace {

// Runs the gwsim simulator and the Ethernet_Update updater as real processes, then checks the
// simulated device memory file and the simulator log. UpdaterFolder builds a temporary program
// folder holding a copy of the updater. In the portable layout a "portable" marker file sits
// beside the copy and the job goes next to it; in the installed layout the copy sits under
// lib/marquetor and the job goes in the data folder of a private HOME. Its run() starts the copy
// unattended and returns the exit code. Most slots start gwsim first, because configurationJob()
// embeds sim.port() into the job, then write bank images with pattern() and run the updater. Other
// slots send gwsim random datagrams, give it a read-only or foreign file, or kill the updater
// after each request in turn.
const QString GwsimProgram = QStringLiteral(CFX_RUNTIME_DIR "/gwsim");
// Binary that every UpdaterFolder copies; the tests only ever run the copy.
const QString Updater = QStringLiteral(CFX_RUNTIME_DIR "/Ethernet_Update");

// The job of the "Configuration" mode with read-back, as the configurator writes it.
QByteArray configurationJob(quint16 port, const QString &bank1, const QString &bank2)
{
    // One operation template with three placeholders: %1 is the image file, %2 is the start
    // address, and %3 is Ope_GoToApp_After; read-back is switched on.
    QString op = QStringLiteral(
        "<Operation><Ope_Protection_Enabled></Ope_Protection_Enabled><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
        "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address></Ope_IP_Address><Ope_Port>2008</Ope_Port>"
        "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory><Ope_FileName>%1</Ope_FileName>"
        "<Ope_Start_Address>%2</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>2</Ope_Bank_Type>"
        "<Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS><Ope_Address_CSS>0x07A00</Ope_Address_CSS>"
        "<Ope_Command_CSS>0x02</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
        "<Ope_WID_Address>0x07810</Ope_WID_Address><Ope_WID_Command>0x02</Ope_WID_Command>"
        "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>%3</Ope_GoToApp_After></Operation>");
    // The first .arg fills %1 with the boot port, then the two-argument .arg fills %2 and %3.
    // Bank1 goes to 0x07000 with GoToApp_After 0 and bank2 to 0x80000 with 1, so only the second
    // operation ends with a switch to the application.
    return QStringLiteral(
               "<Ethernet_Update><Version>1000</Version><Title>Zelvan - CFX4410 Ethernet Update</Title>"
               "<IP_Address_Dev>127.0.0.1</IP_Address_Dev><Application_Port>10000</Application_Port>"
               "<Boot_Port>%1</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec><Address_Protection>0x07800</Address_Protection>"
               "<Protections><Protection>0x1F7</Protection></Protections><Operations>%2%3</Operations></Ethernet_Update>")
        .arg(port)
        .arg(op.arg(bank1, QStringLiteral("0x07000"), QStringLiteral("0")), op.arg(bank2, QStringLiteral("0x80000"), QStringLiteral("1")))
        .toUtf8();
}

// A program folder holding a copy of the updater: portable (the job beside it),
// or installed as <prefix>/lib/marquetor with the job in the data folder of a
// home folder of its own.
class UpdaterFolder
{
public:
    // The && chain stops at the first failing step, leaving m_ok false. mkpath creates
    // lib/marquetor in the installed layout, the marker file is written only when portable, and
    // the copy is made owner-executable so QProcess can start it.
    explicit UpdaterFolder(bool installed = false)
        : m_installed(installed)
    {
        m_ok = m_dir.isValid() && QDir(m_dir.path()).mkpath(QFileInfo(program()).path())
               && (installed || writeFile(path(QStringLiteral("portable")), ""))
               && QFile::copy(Updater, program())
               && QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Every slot checks this before relying on the folder.
    bool ok() const { return m_ok; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString program() const
    {
        return path(m_installed ? QStringLiteral("lib/marquetor/Ethernet_Update") : QStringLiteral("Ethernet_Update"));
    }
    // Where the updater is expected to find its job; in the installed layout this resolves to the
    // XDG default data folder under the HOME that run() sets.
    QString jobPath() const
    {
        return path(m_installed ? QStringLiteral("home/.local/share/Marquetor/Ethernet_Update.xml") : QStringLiteral("Ethernet_Update.xml"));
    }

    // Runs the updater as the configurator does: no arguments, unattended.
    int run(QString *errors = nullptr) const
    {
        // Returns -1 after 120 s with the process killed, -2 on a crash, and otherwise the
        // updater's own exit code.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen platform and autoclose let the updater finish without a display or a click.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ETHERNET_UPDATE_AUTOCLOSE"), QStringLiteral("1"));
        if (m_installed) {
            // With HOME pointed here and XDG_DATA_HOME removed, the data folder falls to
            // home/.local/share, matching jobPath().
            env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
            env.remove(QStringLiteral("XDG_DATA_HOME"));
        }
        p.setProcessEnvironment(env);
        p.start(program(), {});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        // Standard error is read only after a normal finish, so on timeout *errors stays
        // untouched.
        if (errors)
            *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

private:
    // Deleted together with the object, so the folder must outlive every process run from it.
    QTemporaryDir m_dir;
    bool m_installed = false;
    bool m_ok = false;
};


} // namespace

class TestGwsim : public QObject
{
    Q_OBJECT

private slots:
    // Installed, the updater reads the job from the user's data folder, where
    // the configurator writes it, and never looks beside itself.
    void installedUpdaterReadsTheUsersJob()
    {
        UpdaterFolder folder(true);
        QVERIFY(folder.ok());
        const QString memory = folder.path(QStringLiteral("device.mem"));
        Gwsim sim;
        QVERIFY2(sim.start(memory), sim.log().constData());
        const QByteArray bank1 = pattern(2048, 5);
        const QByteArray bank2 = pattern(3000, 6);
        // The images sit under the same data folder as the job, at PROJECTS/Plant A/bin, a path
        // that contains a space.
        const QString bin = QFileInfo(folder.jobPath()).path() + QStringLiteral("/PROJECTS/Plant A/bin/");
        const QString bank1Path = bin + QStringLiteral("bank1.bin");
        const QString bank2Path = bin + QStringLiteral("bank2.bin");
        QVERIFY(writeFile(bank1Path, bank1));
        QVERIFY(writeFile(bank2Path, bank2));
        // A job beside the updater is not the one it performs.
        QVERIFY(writeFile(folder.path(QStringLiteral("lib/marquetor/Ethernet_Update.xml")), "<garbage"));
        QVERIFY(writeFile(folder.jobPath(), configurationJob(sim.port(), bank1Path, bank2Path)));

        QString errors;
        QVERIFY2(folder.run(&errors) == 0, qPrintable(errors));
        const QByteArray written = readFile(memory);
        // Only the two bank ranges are compared; the rest of the memory is not checked here.
        QCOMPARE(written.mid(0x07000, bank1.size()), bank1);
        QCOMPARE(written.mid(0x80000, bank2.size()), bank2);
    }

    void wholeUpdate()
    {
        UpdaterFolder folder;
        QVERIFY(folder.ok());
        const QString memory = folder.path(QStringLiteral("device.mem"));
        Gwsim sim;
        QVERIFY2(sim.start(memory), sim.log().constData());

        const QByteArray bank1 = pattern(2048, 1);
        // Bank2 holds 40000 bytes, so it goes out in many requests instead of one.
        const QByteArray bank2 = pattern(40000, 2);
        const QString bank1Path = folder.path(QStringLiteral("PROJECTS/Plant A/bin/bank1.bin"));
        const QString bank2Path = folder.path(QStringLiteral("PROJECTS/Plant A/bin/bank2.bin"));
        QVERIFY(writeFile(bank1Path, bank1));
        QVERIFY(writeFile(bank2Path, bank2));
        QVERIFY(writeFile(folder.path(QStringLiteral("Ethernet_Update.xml")), configurationJob(sim.port(), bank1Path, bank2Path)));

        QString errors;
        QCOMPARE(folder.run(&errors), 0);

        // Saved when the writes went live, not only when the simulator ends.
        QByteArray expected(qsizetype(DeviceMemorySize), char(0xFF));
        // Expected image: the whole memory erased to 0xFF with both banks laid over it, so an
        // exact match also proves no other byte changed.
        expected.replace(0x07000, bank1.size(), bank1);
        expected.replace(0x80000, bank2.size(), bank2);
        QVERIFY(readFile(memory) == expected);

        // Stopping gwsim must not alter a file it already saved.
        QVERIFY(sim.stop());
        QVERIFY(readFile(memory) == expected);
        const QByteArray log = sim.log();
        // 0x89800 is 0x80000 + 38912, that is 38 × 1024, so the read-back of the 40000-byte bank2
        // includes a full 1024-byte read there. The log must end with go-to-application as the
        // last request.
        QVERIFY2(log.contains("commit 2048 bytes at 0x07000") && log.contains("commit 40000 bytes at 0x80000")
                     && log.contains("read 1024 bytes at 0x89800") && log.endsWith("go to application\ngwsim stopped\n"),
                 log.right(400).constData());

        // A second run finds the memory where the first left it.
        Gwsim again;
        // A fresh gwsim loads the existing file instead of erasing it, and stopping it rewrites
        // nothing.
        QVERIFY(again.start(memory));
        QVERIFY(again.stop());
        QVERIFY(readFile(memory) == expected);
    }

    // Columns: how the setup is broken, the expected exit code, and a substring that must appear
    // on standard error. Job and file problems end with 1, a device that does not answer ends with
    // 2.
    void updaterFailures_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        QTest::newRow("no job") << "no job" << 1 << "does not exist";
        QTest::newRow("job not XML") << "not xml" << 1 << "not valid XML";
        QTest::newRow("image missing") << "image missing" << 1 << "bank2.bin does not exist";
        QTest::newRow("device silent") << "silent" << 2 << "does not answer";
    }

    void updaterFailures()
    {
        QFETCH(QString, problem);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        UpdaterFolder folder;
        QVERIFY(folder.ok());
        // Bound to an ephemeral localhost port and never read, so any datagram the updater sends
        // stays pending here.
        QUdpSocket silent; // a port where nobody answers
        QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
        const QString bank1 = folder.path(QStringLiteral("bank1.bin"));
        const QString bank2 = folder.path(QStringLiteral("bank2.bin"));
        QVERIFY(writeFile(bank1, pattern(2048, 3)));
        // Only bank2 is left out, so the error must name bank2.bin.
        if (problem != QLatin1String("image missing"))
            QVERIFY(writeFile(bank2, pattern(100, 4)));
        QByteArray job = configurationJob(silent.localPort(), bank1, bank2);
        if (problem == QLatin1String("not xml"))
            job.chop(10);
        if (problem != QLatin1String("no job"))
            QVERIFY(writeFile(folder.path(QStringLiteral("Ethernet_Update.xml")), job));

        QString errors;
        QCOMPARE(folder.run(&errors), exitCode);
        QVERIFY2(errors.contains(message), qPrintable(errors));
        // Only the silent device case may have sent traffic; every other failure must stop before
        // the first datagram.
        QVERIFY(!silent.hasPendingDatagrams() || problem == QLatin1String("silent"));
    }

    void gwsimSurvivesRandomBytes()
    {
        QTemporaryDir dir;
        Gwsim sim;
        QVERIFY(sim.start(dir.filePath(QStringLiteral("device.mem"))));

        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        // A fixed seed makes the 300 datagrams the same on every run.
        QRandomGenerator rng(2008);
        for (int i = 0; i < 300; ++i) {
            // Sizes range from 0 to 1999 bytes, so empty datagrams are included.
            QByteArray d(rng.bounded(0, 2000), Qt::Uninitialized);
            for (char &c : d)
                c = char(rng.bounded(256));
            // About a third of the datagrams start with Magic in little-endian order, so gwsim
            // parses past the first check instead of rejecting them at once.
            if (i % 3 == 0 && d.size() >= 2) { // past the magic check
                d[0] = char(Magic & 0xFF);
                d[1] = char(Magic >> 8);
            }
            client.writeDatagram(d, QHostAddress::LocalHost, sim.port());
        }
        // Still serving: a hello is answered. UDP may drop a datagram when the
        // burst above fills the receive buffer, so the hello is asked again.
        bool answered = false;
        // At most 20 hellos, and each waits in 500 ms reads until no datagram arrives.
        for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
            client.writeDatagram(encode(helloRequest(77)), QHostAddress::LocalHost, sim.port());
            while (!answered && client.waitForReadyRead(500)) {
                while (client.hasPendingDatagrams()) {
                    const Decoded d = decode(client.receiveDatagram().data());
                    // Once true it stays true; only a valid Hello reply carrying sequence 77
                    // counts, and leftover replies are ignored.
                    answered = answered || (d.ok() && d.packet.sequence == 77 && d.packet.command() == Hello);
                }
            }
        }
        QVERIFY(answered);
        QVERIFY(sim.stop());
        // Garbage must be reported as dropped, and the memory file, created by gwsim, must still
        // be all 0xFF.
        QVERIFY(sim.log().contains("dropped"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("device.mem"))), QByteArray(qsizetype(DeviceMemorySize), char(0xFF)));
    }

    // A memory file gwsim may not write: the switch at go-to-application is answered StorageFailed, the updater fails.
    void readOnlyMemoryIsNotAcknowledged()
    {
        UpdaterFolder folder;
        QVERIFY(folder.ok());
        const QString memory = folder.path(QStringLiteral("device.mem"));
        // The memory starts fully erased and becomes read-only for everyone.
        const QByteArray erased(qsizetype(DeviceMemorySize), char(0xFF));
        QVERIFY(writeFile(memory, erased));
        const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(memory, readable));
        // Group and others lose write on the folder; the owner keeps read, write and search.
        QVERIFY(QFile::setPermissions(folder.path(QString()), readable | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        Gwsim sim;
        QVERIFY2(sim.start(memory, true), sim.log().constData());

        const QString bank1 = folder.path(QStringLiteral("bank1.bin"));
        const QString bank2 = folder.path(QStringLiteral("bank2.bin"));
        QVERIFY(writeFile(bank1, pattern(2048, 5)));
        QVERIFY(writeFile(bank2, pattern(3000, 6)));
        QVERIFY(writeFile(folder.path(QStringLiteral("Ethernet_Update.xml")), configurationJob(sim.port(), bank1, bank2)));
        QString errors;
        // Exit code 2, the same code as a silent device, with the storage message on standard
        // error.
        QCOMPARE(folder.run(&errors), 2);
        QVERIFY2(errors.contains("could not keep its memory"), qPrintable(errors));
        QVERIFY(sim.stop());
        QVERIFY2(sim.log().contains("refused go-to-application: the device could not keep its memory"), sim.log().right(400).constData());
        // The refused switch leaves the file exactly as it was, all 0xFF.
        QVERIFY(readFile(memory) == erased);
    }

    // A file of the wrong size is somebody else's: gwsim refuses to start and leaves it alone.
    void gwsimKeepsForeignFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeFile(path, "not a device memory"));
        QProcess p;
        // gwsim is started directly on a free port with a 19-byte text file as its memory.
        p.start(GwsimProgram, {QStringLiteral("--port"), QString::number(freePort()), QStringLiteral("--memory"), path});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("not a readable device memory"));
        // The foreign file is byte-for-byte unchanged after the refusal.
        QCOMPARE(readFile(path), QByteArray("not a device memory"));
    }

    // Ethernet_Update killed after gwsim served each request in turn: the
    // memory file holds the old pair or the new pair, never a mix.
    void killedUpdaterLeavesOldOrNewPair()
    {
        UpdaterFolder folder;
        QVERIFY(folder.ok());
        const QString memory = folder.path(QStringLiteral("device.mem"));
        const QString bank1 = folder.path(QStringLiteral("bank1.bin"));
        const QString bank2 = folder.path(QStringLiteral("bank2.bin"));
        QVERIFY(writeFile(bank1, pattern(2048, 7)));
        QVERIFY(writeFile(bank2, pattern(3000, 8)));
        QByteArray oldMemory(qsizetype(DeviceMemorySize), char(0xFF));
        oldMemory.replace(0x07000, 2048, pattern(2048, 3));
        oldMemory.replace(0x80000, 3000, pattern(3000, 4));
        QByteArray newMemory = oldMemory;
        newMemory.replace(0x07000, 2048, pattern(2048, 7));
        newMemory.replace(0x80000, 3000, pattern(3000, 8));

        // Hello, 2 writes, commit, 2 reads, 3 writes, commit, 3 reads, go to application.
        const int requests = 14;
        // Each round resets the file to the old pair and starts a new gwsim, whose port may
        // differ, so the job is rewritten every time.
        for (int cut = 1; cut <= requests; ++cut) {
            QVERIFY(writeFile(memory, oldMemory));
            Gwsim sim;
            QVERIFY2(sim.start(memory), sim.log().constData());
            QVERIFY(writeFile(folder.path(QStringLiteral("Ethernet_Update.xml")), configurationJob(sim.port(), bank1, bank2)));

            QProcess updater;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("ETHERNET_UPDATE_AUTOCLOSE"), QStringLiteral("1"));
            updater.setProcessEnvironment(env);
            // Started directly instead of through run(), which would block, so it can be killed
            // partway through; the portable layout needs no HOME override.
            updater.start(folder.path(QStringLiteral("Ethernet_Update")), {});
            QVERIFY(updater.waitForStarted());
            // Killed as soon as gwsim says it served request `cut`.
            QDeadlineTimer deadline(60000);
            while (sim.log().count("127.0.0.1:") < cut && updater.state() == QProcess::Running && !deadline.hasExpired())
                sim.process().waitForReadyRead(50);
            QVERIFY(updater.processId() > 0);
            updater.kill();
            QVERIFY(updater.waitForFinished(30000));
            QVERIFY(sim.stop());

            const qsizetype served = sim.log().count("127.0.0.1:");
            // More requests than `cut` may have been served before the kill took effect, so only a
            // lower bound is required.
            QVERIFY2(served >= cut, sim.log().right(400).constData());
            const QByteArray kept = readFile(memory);
            QVERIFY2(kept == oldMemory || kept == newMemory, qPrintable(QStringLiteral("cut after request %1").arg(cut)));
            // The file holds the new pair exactly when go-to-application appears in the log;
            // before that point the old pair must survive.
            QCOMPARE(kept == newMemory, sim.log().contains("go to application"));
        }
    }
};

// No QApplication is needed, because the tests only drive processes and sockets.
QTEST_GUILESS_MAIN(TestGwsim)
#include "test_gwsim.moc"
