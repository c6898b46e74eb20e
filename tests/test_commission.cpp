// The headless and fleet update: device addresses and lists, the job of one
// configuration held against the update window's job, and cfxtool update as
// a whole process against gwsim processes (and in-process simulators that
// fall silent) on 127.0.0.1.

#include "commission/CommissionJob.h"
#include "commission/DeviceList.h"
#include "commission/FleetUpdate.h"
#include "commission/UpdateOptions.h"
#include "compiler/ImageCompiler.h"
#include "language/LanguageTable.h"
#include "update/DeviceSimulator.h"
#include "update/IcmpEchoClient.h"
#include "update/UpdateJob.h"
#include "update/UpdateJobReader.h"
#include "GwsimProcess.h"
#include "LoopbackPort.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The cfxtool binary in the build's runtime folder. runTool always puts "update" before the
// arguments; only the compile check in failureBeforeSendingSendsNothing runs it another way.
const QString Cfxtool = QStringLiteral(CFX_RUNTIME_DIR "/cfxtool");

// Both ParGen documents differ in baud rate, NTP server and poll time, so the two configurations
// compile to different images.
const QByteArray ParGenA = "<Par_Gen><CAN_BAUDRATE>6</CAN_BAUDRATE><NTP_Server_URL>10.0.0.1</NTP_Server_URL><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>";
const QByteArray ParGenB = "<Par_Gen><CAN_BAUDRATE>3</CAN_BAUDRATE><NTP_Server_URL>10.0.0.2</NTP_Server_URL><NTP_Poll_Time>3600</NTP_Poll_Time></Par_Gen>";
// One enabled variable row. Only line-b holds it, which makes its table bank differ from Plant
// A's; the "unsaved" folder reuses it without any ParGen.xml.
const QByteArray VariablesB = "<OPC_UA_Server><OPC_UA_Server_Variables>"
                              "<row Enable='Y' Type='Float' Position='10' Length='4' Name='Temp' ReadWrite='Read Only' "
                              "Mnemonic=''/></OPC_UA_Server_Variables></OPC_UA_Server>";

// Whether `memory` holds the images of `images` where the job puts them.
bool holdsImages(const QByteArray &memory, const CompiledImages &images)
{
    // A memory of any size other than the device's fails before the slices are compared. A slice
    // that runs past the end comes back short, so it cannot equal the image.
    return memory.size() == qsizetype(UpdateProtocol::DeviceMemorySize)
           && memory.mid(Image::ParameterImageAddress, images.bank1.size()) == images.bank1
           && memory.mid(Image::TableImageAddress, images.bank2.size()) == images.bank2;
}

// The outcome of one cfxtool run. exitCode stays -1 when the process crashed or was killed at the
// time limit; in the latter case out and err stay empty.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// cfxtool with short engine waits, run while this thread's event loop keeps
// serving in-process simulators. `whileRunning` sees the process once started.
ToolRun runTool(const QStringList &args, const std::function<void(QProcess &)> &whileRunning = {}, int replyTimeoutMs = 150)
{
    // The two variables shorten every reply wait to replyTimeoutMs with one retry, so devices that
    // never answer cost about a fraction of a second each. interruptAfterSuccessExitsTwo raises
    // the wait to 5000 ms.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CFXTOOL_REPLY_TIMEOUT_MS"), QString::number(replyTimeoutMs));
    env.insert(QStringLiteral("CFXTOOL_RETRIES"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    // A local event loop is used instead of waitForFinished, which would block this thread and
    // leave in-process SimulatorServer objects unanswered while cfxtool talks to them.
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // A hard cap of 120 s. If the loop quits this way, the child is still running and is killed
    // below.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    p.start(Cfxtool, QStringList{QStringLiteral("update")} + args);
    // whileRunning runs to its end before the loop is entered, so it may block, for example
    // reading output, but in-process simulators are not served while it does.
    if (whileRunning && p.waitForStarted())
        whileRunning(p);
    // A child that already ended has emitted finished before the loop existed, so exec would only
    // return at the 120 s cap; skipping it avoids that wait.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    ToolRun r;
    // Still running here means the cap fired. The child is killed and reaped so no cfxtool
    // outlives the test, and the caller gets exitCode -1 with no output.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash maps to -1 so that no signal number or crash code can pass for an exit code of 0, 1
    // or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A simulator in this process that answers the first `answers` requests and then
// falls silent, as a device that is switched off in the middle of its update.
class SilencedSimulator
{
public:
    // Port 0 lets the system pick a free port, which device() reports.
    explicit SilencedSimulator(int answers)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // The filter's result decides whether a request is answered. m_replies counts every
        // request, answered or not, so requests() above `answers` shows the device was asked again
        // after it fell silent.
        m_server.setReplyFilter([this, answers](QByteArray &) { return ++m_replies <= answers; });
    }
    // In the ADDR:PORT form that --device and a devices file accept.
    QString device() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.port()); }
    // The number of requests received, including those left unanswered.
    int requests() const { return m_replies; }

private:
    // Must stay at one address: the reply filter captures `this`.
    SimulatorServer m_server;
    int m_replies = 0;
};

// Echo client double: never answered.
class SilentEcho : public EchoClient
{
public:
    // Every request counts as sent, so the echo check always reaches its reply wait, which yields
    // no reply here.
    SendStatus send(const QString &, const QByteArray &) override { return SendStatus::Sent; }
    int waitReply(int) override { return 0; }
};

#ifdef Q_OS_LINUX
// Whether process `pid` has a handler for SIGINT, from its caught-signals mask.
std::optional<bool> catchesInterrupt(qint64 pid)
{
    // If the process has ended, the status file cannot be opened and the answer is unknown rather
    // than false.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // SigCgt is a hexadecimal mask with bit n-1 set for each caught signal n. With SIGINT
            // = 2, a mask of 0000000000000002 gives (2 >> 1) & 1 = 1, so the answer is true. The 7
            // skips the "SigCgt:" prefix.
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok ? std::optional<bool>((mask >> (SIGINT - 1)) & 1) : std::nullopt;
        }
    }
    return std::nullopt;
}
#endif

#ifdef Q_OS_UNIX
// Ctrl+C (or another signal) to a running child. A child that has ended has process id 0, and a
// signal to 0 would reach the whole process group: this test and its siblings.
bool interrupt(QProcess &p, int signal = SIGINT)
{
    // Checking the state as well as the id keeps a stale id of an ended child from being
    // signalled.
    const qint64 pid = p.processId();
    if (pid <= 0 || p.state() != QProcess::Running)
        return false;
    // kill returns 0 when the signal was delivered to a live process.
    return ::kill(pid_t(pid), signal) == 0;
}
#endif

// `args` with each argument that is a placeholder replaced by its value.
QStringList filledIn(QStringList args, const QList<std::pair<const char *, QString>> &values)
{
    // Only arguments equal to a whole placeholder are replaced; "FW" inside a longer argument is
    // left as it is. The list is taken by value, so the caller's data row is unchanged.
    for (QString &arg : args) {
        for (const auto &[placeholder, value] : values) {
            if (arg == QLatin1String(placeholder))
                arg = value;
        }
    }
    return args;
}

// A job's operations field by field, one line each, so that a comparison
// names the field that differs; the image by its size and hash.
QStringList fieldsOf(const UpdaterJob &job)
{
    // Each field gets its own line, so a QCOMPARE of two lists fails on the first field that
    // differs and prints it. A 70000-byte image reduces to its size and SHA-1, which keeps the
    // output short.
    QStringList lines;
    for (qsizetype i = 0; i < job.operations.size(); ++i) {
        const UpdaterOperation &o = job.operations[i];
        const QString at = QStringLiteral("operation %1: ").arg(i);
        lines << at + QStringLiteral("resolvedPath ") + o.resolvedPath
              << at + QStringLiteral("startAddress 0x%1").arg(o.startAddress, 0, 16)
              << at + QStringLiteral("data %1 bytes, SHA-1 %2")
                          .arg(o.data.size())
                          .arg(QString::fromLatin1(QCryptographicHash::hash(o.data, QCryptographicHash::Sha1).toHex()))
              << at + QStringLiteral("bankType %1").arg(o.bankType) << at + QStringLiteral("memoryType %1").arg(o.memoryType)
              << at + QStringLiteral("readBack %1").arg(o.readBack) << at + QStringLiteral("goToAppAfter %1").arg(o.goToAppAfter)
              << at + QStringLiteral("eraseMemory %1").arg(o.eraseMemory) << at + QStringLiteral("writeCss %1").arg(o.writeCss)
              << at + QStringLiteral("writeInternalData %1").arg(o.writeInternalData);
        // The CSS address and command are listed only when writeCss is set. When it is clear, two
        // jobs match whatever those fields hold.
        if (o.writeCss)
            lines << at + QStringLiteral("addressCss 0x%1, commandCss 0x%2").arg(o.addressCss, 0, 16).arg(o.commandCss, 0, 16);
    }
    return lines;
}

// Options read from a command line, in a few words.
QString describe(const UpdateOptions &o)
{
    // Example: {"--devices", "list.txt"} gives "devices list.txt, 8 jobs, configuration, MASTER
    // image", which shows the default of 8 jobs and configuration mode.
    QStringList words;
    if (o.fleet)
        words << QStringLiteral("devices %1, %2 jobs").arg(o.devicesFile).arg(o.run.jobs);
    else
        words << QStringLiteral("device %1, folder %2 at %3").arg(o.device.endpoint.text(), o.device.configuration, o.device.configurationPath);
    words << (o.run.mode == CommissionMode::Configuration ? QStringLiteral("configuration")
              : o.run.mode == CommissionMode::Firmware    ? QStringLiteral("firmware")
                                                          : QStringLiteral("both"));
    // The default firmware path prints as "MASTER image", so expectations hold wherever that
    // default points.
    words << (o.run.firmwarePath == defaultFirmwarePath() ? QStringLiteral("MASTER image") : o.run.firmwarePath);
    if (o.run.readBack)
        words << QStringLiteral("read-back");
    if (!o.run.ping)
        words << QStringLiteral("no echo check");
    if (o.json)
        words << QStringLiteral("JSON");
    return words.join(QStringLiteral(", "));
}

QJsonArray parseArray(const QByteArray &out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    // Output that is not a JSON array yields an empty array. Size checks then fail cleanly instead
    // of reading from a bad document.
    return error.error == QJsonParseError::NoError && doc.isArray() ? doc.array() : QJsonArray();
}

} // namespace

// All slots share m_dir and the two configurations made in initTestCase. Each slot that needs a
// device starts its own simulators and temporary memory files.
class TestCommission : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // "Plant A" contains a blank, so every path built from it tests quoting and trimming.
    QString m_configA;
    QString m_configB;
    // Compiled in this process; each device's memory must end up holding these after a
    // configuration update.
    CompiledImages m_imagesA;
    CompiledImages m_imagesB;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A devices file in the test folder; configurations named relative to it.
    QString devicesFile(const QString &name, const QStringList &lines) const
    {
        // Returns an empty string when the file cannot be written.
        const QString file = path(name);
        return writeFile(file, lines.join(u'\n').toUtf8()) ? file : QString();
    }

private slots:
    void initTestCase()
    {
        // Every later file lives under this folder, so a failed temporary directory stops the
        // whole run.
        QVERIFY(m_dir.isValid());
        m_configA = path(QStringLiteral("Plant A"));
        m_configB = path(QStringLiteral("line-b"));
        QVERIFY(writeFile(m_configA + QStringLiteral("/ParGen.xml"), ParGenA));
        QVERIFY(writeFile(m_configB + QStringLiteral("/ParGen.xml"), ParGenB));
        QVERIFY(writeFile(m_configB + QStringLiteral("/OPC_UA_Server.xml"), VariablesB));
        // compileFolder and the tool must agree: holdsImages compares what cfxtool wrote with
        // these images.
        m_imagesA = compileFolder(m_configA);
        m_imagesB = compileFolder(m_configB);
        QVERIFY(m_imagesA.ok && m_imagesB.ok);
        // If the banks matched, a device sent the wrong configuration would still pass
        // holdsImages.
        QVERIFY(m_imagesA.bank1 != m_imagesB.bank1 && m_imagesA.bank2 != m_imagesB.bank2);
    }

    void endpoints_data()
    {
        // An address without a port gets 2008; IPv6 is printed in brackets. The rows marked "as
        // the update window reads it" accept leading zeros, hex parts and a blank the way the
        // window's address fields do.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("IPv4, default port") << "192.168.2.205" << "192.168.2.205:2008";
        QTest::newRow("IPv4 with port") << "127.0.0.1:40000" << "127.0.0.1:40000";
        QTest::newRow("IPv6, default port") << "::1" << "[::1]:2008";
        QTest::newRow("IPv6 bracketed") << "[::1]" << "[::1]:2008";
        QTest::newRow("IPv6 with port") << "[::1]:5000" << "[::1]:5000";
        // The IPv4-mapped form is kept, not shortened to plain IPv4.
        QTest::newRow("IPv4-mapped IPv6") << "[::ffff:127.0.0.1]:7" << "[::ffff:127.0.0.1]:7";
        // Only literal addresses are accepted; host names are refused even with a port.
        QTest::newRow("host name") << "localhost" << "";
        QTest::newRow("host name with port") << "gateway.plant:2008" << "";
        QTest::newRow("short IPv4") << "127.1" << "";
        QTest::newRow("leading zero, as the update window reads it") << "127.0.0.01" << "127.0.0.1:2008";
        QTest::newRow("hex part, as the update window reads it") << "0x7f.0.0.1:9" << "127.0.0.1:9";
        QTest::newRow("part over 255") << "256.0.0.1" << "";
        QTest::newRow("blank inside, as the update window reads it") << "127.0. 0.1" << "127.0.0.1:2008";
        // Ports must lie from 1 to 65535.
        QTest::newRow("port 0") << "127.0.0.1:0" << "";
        QTest::newRow("port 65536") << "127.0.0.1:65536" << "";
        QTest::newRow("port not a number") << "127.0.0.1:80a" << "";
        QTest::newRow("colon, no port") << "127.0.0.1:" << "";
        QTest::newRow("unclosed bracket") << "[::1" << "";
        QTest::newRow("text after bracket") << "[::1]5000" << "";
        QTest::newRow("IPv4 in brackets") << "[127.0.0.1]:5" << "";
        QTest::newRow("scope name") << "fe80::1%eth0" << "";
        QTest::newRow("empty") << "" << "";
    }

    // A refused address must come with a reason in `why`; an accepted one must print exactly as
    // expected.
    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString why;
        const auto e = parseEndpoint(text, &why);
        QCOMPARE(e.has_value(), !expected.isEmpty());
        if (e)
            QCOMPARE(e->text(), expected);
        else
            QVERIFY(!why.isEmpty());
    }

    void deviceLists_data()
    {
        // Each line is read as bytes, so encoding faults such as a BOM or invalid UTF-8 reach the
        // parser as they would from a file.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected"); // "ADDR|DIR as written|absolute DIR", or the error's words
        QTest::addColumn<bool>("ok");
        // BOM, CRLF endings, blank lines and comment lines, including one indented by a tab, are
        // all skipped; relative folders resolve against /plant.
        QTest::newRow("comments, blanks, CRLF, BOM")
            << QByteArray("\xEF\xBB\xBF# the plant\r\n\r\n  127.0.0.1:4000 a\r\n\t# off: 10.0.0.9 b\r\n10.0.0.1 b\r\n")
            << QStringList{"127.0.0.1:4000|a|/plant/a", "10.0.0.1:2008|b|/plant/b"} << true;
        // Everything after the address up to the end of the line, trimmed, is the folder; blanks
        // inside it are kept.
        QTest::newRow("folder with blanks, trimmed")
            << QByteArray("127.0.0.1:4000    Plant A / line 2  \n") << QStringList{"127.0.0.1:4000|Plant A / line 2|/plant/Plant A / line 2"} << true;
        // An absolute folder stays as written, and ../y from /plant cleans to /y.
        QTest::newRow("absolute and parent folders")
            << QByteArray("127.0.0.1:1 /cfg/x\n127.0.0.1:2 ../y\n") << QStringList{"127.0.0.1:1|/cfg/x|/cfg/x", "127.0.0.1:2|../y|/y"} << true;
        // The same IP with other ports names different devices.
        QTest::newRow("same address, other ports") << QByteArray("127.0.0.1:1 a\n127.0.0.1:2 a\n")
                                                   << QStringList{"127.0.0.1:1|a|/plant/a", "127.0.0.1:2|a|/plant/a"} << true;
        QTest::newRow("no folder") << QByteArray("127.0.0.1:1 a\n127.0.0.1:2   \n") << QStringList{"devices.txt line 2", "no configuration"} << false;
        QTest::newRow("host name") << QByteArray("\n\nlocalhost a\n") << QStringList{"devices.txt line 3", "localhost"} << false;
        QTest::newRow("bad port") << QByteArray("127.0.0.1:99999 a\n") << QStringList{"line 1", "99999"} << false;
        // Duplicates are found after the default port is filled in. The error names the later
        // line, the address and the earlier line.
        QTest::newRow("twice, default port filled in") << QByteArray("127.0.0.1 a\n# x\n127.0.0.1:2008 b\n")
                                                       << QStringList{"line 3", "127.0.0.1:2008", "line 1"} << false;
        // An IPv4-mapped IPv6 address and the plain IPv4 one are the same device, as are two
        // spellings of one IPv6 address.
        QTest::newRow("twice, IPv4-mapped") << QByteArray("127.0.0.1:9 a\n[::ffff:127.0.0.1]:9 a\n")
                                            << QStringList{"line 2", "already named on line 1"} << false;
        QTest::newRow("twice, IPv6 spelt two ways") << QByteArray("[::1]:9 a\n[0:0::1]:9 a\n") << QStringList{"line 2"} << false;
        QTest::newRow("only comments") << QByteArray("# nothing\n\n") << QStringList{"names no device"} << false;
        QTest::newRow("not UTF-8") << QByteArray("127.0.0.1 \xFF\xFE\n") << QStringList{"not UTF-8"} << false;
    }

    // A failure must mention every expected word, so the message names both the line and the
    // cause.
    void deviceLists()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        QFETCH(bool, ok);
        // "/plant" is the folder relative paths resolve against; "devices.txt" is the name used in
        // messages.
        const DeviceListRead r = parseDeviceList(text, QStringLiteral("/plant"), QStringLiteral("devices.txt"));
        QCOMPARE(r.ok(), ok);
        if (!ok) {
            for (const QString &word : expected)
                QVERIFY2(r.error.contains(word), qPrintable(r.error));
            return;
        }
        QStringList got;
        for (const DeviceEntry &d : r.devices)
            got << d.endpoint.text() + u'|' + d.configuration + u'|' + d.configurationPath;
        QCOMPARE(got, expected);
    }

    void fileReadsAreBounded()
    {
        QVERIFY(writeFile(path(QStringLiteral("small.bin")), "12345"));
        // A limit equal to the file's size is accepted; one byte less is refused.
        QCOMPARE(readBoundedFile(path(QStringLiteral("small.bin")), 5).data, QByteArray("12345"));
        QVERIFY(readBoundedFile(path(QStringLiteral("small.bin")), 4).error.contains(QStringLiteral("holds more than 4 bytes")));
        QVERIFY(readBoundedFile(path(QStringLiteral("missing.bin")), 4).error.contains(QStringLiteral("does not exist")));
        // A directory is refused as not a regular file.
        QVERIFY(readBoundedFile(m_dir.path(), 4).error.contains(QStringLiteral("not a regular file")));
        // Before the file exists the firmware error only has to mention the image. Once it exists
        // empty, the message is compared exactly.
        QVERIFY(readFirmwareImage(path(QStringLiteral("empty.sim"))).error.contains(QStringLiteral("firmware image")));
        QVERIFY(writeFile(path(QStringLiteral("empty.sim")), {}));
        QCOMPARE(readFirmwareImage(path(QStringLiteral("empty.sim"))).error,
                 QStringLiteral("The firmware image %1 is empty.").arg(path(QStringLiteral("empty.sim"))));
#ifdef Q_OS_UNIX
        // A FIFO is refused without waiting for a writer.
        const QString fifo = path(QStringLiteral("devices.fifo"));
        // mkfifo returns 0 on success. No writer is ever opened, so opening the FIFO for reading
        // before checking its type would block the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(readDeviceList(fifo).error.contains(QStringLiteral("not a regular file")));
#endif
    }

    // The in-memory job must be the job the update window writes and the updater reads.
    void jobMatchesTheWindowsJob_data()
    {
        // Six rows: each mode with and without read-back. The mode is carried as an int and cast
        // back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("readBack");
        for (bool readBack : {false, true}) {
            const char *rb = readBack ? ", read-back" : "";
            QTest::addRow("configuration%s", rb) << int(CommissionMode::Configuration) << readBack;
            QTest::addRow("firmware%s", rb) << int(CommissionMode::Firmware) << readBack;
            QTest::addRow("both%s", rb) << int(CommissionMode::Both) << readBack;
        }
    }

    // The window's document is parsed relative to exe.path(), so the project and MASTER folders
    // are laid out under it as the window would find them.
    void jobMatchesTheWindowsJob()
    {
        QFETCH(int, mode);
        QFETCH(bool, readBack);
        QTemporaryDir exe;
        const QString project = exe.filePath(QStringLiteral("PROJECTS/Plant A"));
        const QString master = exe.filePath(QStringLiteral("MASTER"));
        UpdateImages images;
        images.ok = true;
        // Patterns of different sizes and seeds make any swap of bank1, bank2 or firmware show up
        // as a size and hash difference.
        images.bank1 = pattern(2048, 1);
        images.bank2 = pattern(5000, 2);
        const QByteArray firmware = pattern(70000, 3);
        QVERIFY(writeFile(project + QStringLiteral("/bin/bank1.bin"), images.bank1));
        QVERIFY(writeFile(project + QStringLiteral("/bin/bank2.bin"), images.bank2));
        QVERIFY(writeFile(QDir(master).filePath(FirmwareImageName), firmware));

        const CommissionMode ours = CommissionMode(mode);
        UpdateJobInput input;
        input.addressFields = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
        // Our Both corresponds to the window's FirmwareAndConfiguration.
        input.mode = ours == CommissionMode::Configuration ? UpdateMode::Configuration
                     : ours == CommissionMode::Firmware    ? UpdateMode::Firmware
                                                           : UpdateMode::FirmwareAndConfiguration;
        input.readBack = readBack;
        input.masterPath = master;
        input.projectPath = project;
        // The window's side: the document it writes, read back as the updater reads it from its
        // folder.
        const UpdaterJobRead window = parseUpdaterJob(updateJobDocument(input), exe.path());
        QVERIFY2(window.ok(), qPrintable(window.error));

        // Our side is built from the images and firmware in memory. Both jobs must name the same
        // files and carry identical operations.
        const UpdaterJob job = commissionJob(ours, readBack, images, firmware, project, QDir(master).filePath(FirmwareImageName));
        QCOMPARE(fieldsOf(job), fieldsOf(window.job));
    }

    // A device that does not answer echo requests is never sent a datagram.
    void unreachableDeviceGetsNothing()
    {
        // A real simulator listens on the port, so any datagram the fleet sent would be served and
        // recorded.
        SimulatorServer device;
        QVERIFY(device.listen(QHostAddress::LocalHost, 0));
        QStringList served;
        connect(&device, &SimulatorServer::served, this, [&served](const QString &line) { served << line; });

        DeviceEntry d;
        d.endpoint = *parseEndpoint(QStringLiteral("127.0.0.1:%1").arg(device.port()));
        d.configuration = QStringLiteral("Plant A");
        d.configurationPath = m_configA;
        FleetOptions options;
        // With SilentEcho the check fails after at most 60 ms, attempting every 20 ms.
        options.pingTiming.attemptMs = 20;
        options.pingTiming.totalMs = 60;
        options.echoClient = [] { return std::make_unique<SilentEcho>(); };
        // run() returns when the single device has its result.
        const FleetReport report = FleetUpdate({d}, options).run();
        QCOMPARE(report.results.size(), 1);
        QCOMPARE(outcomeName(report.results[0].outcome), QStringLiteral("unreachable"));
        QVERIFY(report.results[0].message.contains(QStringLiteral("does not answer echo requests")));
        // A datagram of the test's own is served after anything sent before it.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        QVERIFY(probe.writeDatagram("probe", QHostAddress::LocalHost, device.port()) == 5);
        // QTRY_VERIFY keeps processing events until the probe is served. If the fleet had sent
        // anything, it would appear in `served` before the probe's line.
        QTRY_VERIFY(!served.isEmpty());
        QCOMPARE(served, QStringList{QStringLiteral("127.0.0.1:%1 dropped 5 bytes: too short").arg(probe.localPort())});
    }

    // However its folder is spelt, a configuration is compiled once for all its devices.
    void eachConfigurationCompiledOnce()
    {
        QStringList compiled;
        FleetOptions options;
        // Records every folder handed to the compiler and then compiles it as the fleet normally
        // does.
        options.compile = [&compiled](const QString &dir) {
            compiled << dir;
            return compileForUpdate(dir);
        };
        // Short echo timings; every device stops at the echo check after compiling, which keeps
        // the test quick.
        options.pingTiming.attemptMs = 5;
        options.pingTiming.totalMs = 10;
        options.echoClient = [] { return std::make_unique<SilentEcho>(); };
        // Five devices, two folders: "Plant A", "./Plant A/" and "../<temporary folder>/Plant A"
        // all resolve to m_configA, and line-b appears twice. Only two compilations may happen.
        const QByteArray list = "127.0.0.1:1 Plant A\n127.0.0.1:2 ./Plant A/\n127.0.0.1:3 line-b\n127.0.0.1:4 ../"
                                + QFileInfo(m_dir.path()).fileName().toUtf8() + "/Plant A\n127.0.0.1:5 line-b\n";
        const DeviceListRead read = parseDeviceList(list, m_dir.path(), QStringLiteral("list"));
        QVERIFY2(read.ok(), qPrintable(read.error));
        const FleetReport report = FleetUpdate(read.devices, options).run();
        QCOMPARE(report.results.size(), 5);
        QCOMPARE(compiled.size(), 2);
        for (const DeviceResult &r : report.results)
            QCOMPARE(r.outcome, DeviceOutcome::Unreachable); // compiled, then stopped by the echo check
    }

    void oneDevice_data()
    {
        // Each row lists the options and whether configuration and firmware should reach the
        // device. Every row has --no-ping, so no ICMP is needed.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<bool>("firmware");
        QTest::newRow("configuration") << QStringList{"--no-ping"} << true << false;
        QTest::newRow("configuration, read-back, JSON") << QStringList{"--no-ping", "--read-back", "--json"} << true << false;
        QTest::newRow("firmware") << QStringList{"--no-ping", "--mode", "firmware", "--firmware", "FW"} << false << true;
        QTest::newRow("both, read-back") << QStringList{"--no-ping", "--mode", "both", "--read-back", "--firmware", "FW"} << true << true;
    }

    void oneDevice()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, configuration);
        QFETCH(bool, firmware);
        const QString fw = path(QStringLiteral("fw.sim"));
        // A 9000-byte firmware pattern, written to a file whose path replaces the FW placeholder.
        const QByteArray firmwareImage = pattern(9000, 5);
        QVERIFY(writeFile(fw, firmwareImage));
        options = filledIn(options, {{"FW", fw}});

        QTemporaryDir memoryDir;
        Gwsim sim;
        // Gwsim runs as a separate process keeping its memory in this file; stopAndRead ends it
        // and returns that memory.
        QVERIFY(sim.start(memoryDir.filePath(QStringLiteral("device.mem"))));
        const ToolRun r = runTool(QStringList{m_configA, QStringLiteral("--device"), sim.device()} + options);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QByteArray memory = sim.stopAndRead();

        // The configuration images are present exactly when the mode includes configuration, and
        // the firmware bytes and mark exactly when it includes firmware.
        QCOMPARE(holdsImages(memory, m_imagesA), configuration);
        QCOMPARE(memory.mid(0x8000, firmwareImage.size()) == firmwareImage, firmware);
        QCOMPARE(memory.at(0x7A00) == char(0x02), firmware); // the firmware's valid mark
        if (options.contains(QStringLiteral("--json"))) {
            const QJsonObject o = QJsonDocument::fromJson(r.out).object();
            // QJsonObject lists its keys sorted, so this checks the exact set of keys with none
            // extra.
            QCOMPARE(o.keys(), (QStringList{"configuration", "device", "message", "outcome", "seconds"}));
            QCOMPARE(o.value("device").toString(), sim.device());
            QCOMPARE(o.value("configuration").toString(), m_configA);
            QCOMPARE(o.value("outcome").toString(), QStringLiteral("done"));
            QVERIFY(o.value("seconds").isDouble());
        } else {
            // Plain output is one line: device, configuration and outcome separated by tabs,
            // followed by more fields.
            QCOMPARE(r.out.count('\n'), 1);
            QVERIFY2(r.out.startsWith(sim.device().toUtf8() + '\t' + m_configA.toUtf8() + "\tdone\t"), r.out.constData());
        }
    }

    // The echo check before the update, where this machine lets ICMP through.
    void oneDeviceWithEchoCheck()
    {
        // If the probe cannot even be sent, ICMP is closed on this machine and the test is skipped
        // rather than failed.
        IcmpEchoClient probe;
        if (probe.send(QStringLiteral("127.0.0.1"), "probe") != EchoClient::SendStatus::Sent)
            QSKIP("this machine allows neither datagram nor raw ICMP sockets");
        QTemporaryDir memoryDir;
        Gwsim sim;
        QVERIFY(sim.start(memoryDir.filePath(QStringLiteral("device.mem"))));
        // Without --no-ping, the echo check runs before the update.
        const ToolRun r = runTool({m_configA, QStringLiteral("--device"), sim.device()});
        QVERIFY2(r.exitCode == 0, r.out + r.err);
        QVERIFY(holdsImages(sim.stopAndRead(), m_imagesA));
    }

    // Nothing is sent when the images cannot be made or read.
    void failureBeforeSendingSendsNothing_data()
    {
        // Each row gives the arguments, the JSON outcome and words from the message; the
        // placeholders are filled in by the test.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("words");
        // The ParGen.xml written for BROKEN leaves CAN_BAUDRATE unclosed.
        QTest::newRow("compile fails") << QStringList{"BROKEN"} << "compile-failed" << "ParGen.xml";
        // Compiles with the compiler's defaults, so only the gate stops it.
        QTest::newRow("parameters never saved") << QStringList{"UNSAVED"} << "compile-failed"
                                                << "ParGen.xml: the communication parameters were never saved";
        // Missing inputs are reported as bad-input rather than compile-failed.
        QTest::newRow("no such folder") << QStringList{"NOWHERE"} << "bad-input" << "no configuration folder";
        QTest::newRow("firmware missing") << QStringList{"DIR", "--mode", "both", "--firmware", "NOWHERE"} << "bad-input" << "firmware image";
    }

    void failureBeforeSendingSendsNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, outcome);
        QFETCH(QString, words);
        const QString broken = path(QStringLiteral("broken"));
        // Malformed XML: the CAN_BAUDRATE element is never closed.
        QVERIFY(writeFile(broken + QStringLiteral("/ParGen.xml"), "<Par_Gen><CAN_BAUDRATE>6</Par_Gen>"));
        const QString unsaved = path(QStringLiteral("unsaved"));
        // Holds only the OPC UA variables; no ParGen.xml is ever written to this folder.
        QVERIFY(writeFile(unsaved + QStringLiteral("/OPC_UA_Server.xml"), VariablesB));
        args = filledIn(args, {{"BROKEN", broken}, {"UNSAVED", unsaved}, {"NOWHERE", path(QStringLiteral("nowhere"))}, {"DIR", m_configA}});
        QTemporaryDir memoryDir;
        Gwsim sim;
        QVERIFY(sim.start(memoryDir.filePath(QStringLiteral("device.mem"))));
        // --no-ping leaves only the tool's own checks in the way of sending; --json makes the
        // outcome machine-readable.
        const ToolRun r = runTool(args + QStringList{QStringLiteral("--device"), sim.device(), QStringLiteral("--no-ping"), QStringLiteral("--json")});
        // Exit 2 for a device that failed, unlike exit 1 for refused usage in badUsage.
        QCOMPARE(r.exitCode, 2);
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(o.value("outcome").toString(), outcome);
        QVERIFY2(o.value("message").toString().contains(words), r.out.constData());
        // The simulator was sent nothing at all, not even a first request.
        QCOMPARE(sim.servedBeforeNow(), 0);
        // The compile subcommand accepts the unsaved folder, so the refusal comes from the
        // update's check, not from the compiler.
        if (args.first() == unsaved) {
            // The bare compiler still compiles it.
            QProcess compile;
            compile.start(Cfxtool, {QStringLiteral("compile"), unsaved});
            QVERIFY(compile.waitForFinished(60000));
            QCOMPARE(compile.exitCode(), 0);
        }
    }

    // Ten devices on two configurations: one port where nothing listens, one
    // simulator that falls silent in the middle; the others are done.
    void fleet()
    {
        // Eight Gwsim processes with alternating configurations. Plant A's lines carry extra
        // blanks, which the list parser must trim.
        QTemporaryDir memoryDir;
        std::vector<std::unique_ptr<Gwsim>> sims;
        QStringList lines{QStringLiteral("# two lines of the plant")};
        for (int i = 0; i < 8; ++i) {
            sims.push_back(std::make_unique<Gwsim>());
            QVERIFY(sims.back()->start(memoryDir.filePath(QStringLiteral("d%1.mem").arg(i))));
            lines << sims.back()->device() + (i % 2 ? QStringLiteral(" line-b") : QStringLiteral("  Plant A "));
        }
        // A free port that nothing listens on; that device never answers.
        const QString nobody = QStringLiteral("127.0.0.1:%1").arg(freePort());
        SilencedSimulator silenced(6); // Hello and a few chunks, then nothing
        lines << nobody + QStringLiteral(" line-b") << silenced.device() + QStringLiteral(" Plant A");
        const QString list = devicesFile(QStringLiteral("fleet.txt"), lines);

        // Four jobs at once, with read-back and JSON output.
        const ToolRun r = runTool({QStringLiteral("--devices"), list, QStringLiteral("--no-ping"), QStringLiteral("--read-back"),
                                   QStringLiteral("--json"), QStringLiteral("--jobs"), QStringLiteral("4")});
        // Exit 2 because two devices failed while eight were done.
        QCOMPARE(r.exitCode, 2);
        const QJsonArray all = parseArray(r.out);
        QCOMPARE(all.size(), 10);
        // Results are keyed by device, so the checks do not depend on the order of the array; the
        // size check shows no device was reported twice.
        QMap<QString, QJsonObject> byDevice;
        for (const QJsonValue &v : all)
            byDevice.insert(v.toObject().value("device").toString(), v.toObject());
        QCOMPARE(byDevice.size(), 10);
        for (int i = 0; i < 8; ++i) {
            const QJsonObject o = byDevice.value(sims[size_t(i)]->device());
            QCOMPARE(o.value("outcome").toString(), QStringLiteral("done"));
            QCOMPARE(o.value("configuration").toString(), i % 2 ? QStringLiteral("line-b") : QStringLiteral("Plant A"));
            QVERIFY(holdsImages(sims[size_t(i)]->stopAndRead(), i % 2 ? m_imagesB : m_imagesA));
        }
        QCOMPARE(byDevice.value(nobody).value("outcome").toString(), QStringLiteral("no-answer"));
        // The device on the empty port gets this exact message.
        QCOMPARE(byDevice.value(nobody).value("message").toString(), QStringLiteral("The device at %1 does not answer.").arg(nobody));
        const QJsonObject cut = byDevice.value(silenced.device());
        QCOMPARE(cut.value("outcome").toString(), QStringLiteral("no-answer"));
        QVERIFY2(cut.value("message").toString().contains(QStringLiteral("stopped answering")), qPrintable(cut.value("message").toString()));
        // More than six requests shows the tool asked again after the sixth answer before giving
        // up.
        QVERIFY(silenced.requests() > 6);
    }

    // The order in which devices run changes nothing in what they hold.
    void jobsGiveTheSameMemories()
    {
        // Two rounds over the same layout: round 0 with one job, round 1 with eight.
        QList<QByteArray> memories[2];
        for (int round = 0; round < 2; ++round) {
            QTemporaryDir memoryDir;
            std::vector<std::unique_ptr<Gwsim>> sims;
            QStringList lines;
            for (int i = 0; i < 6; ++i) {
                sims.push_back(std::make_unique<Gwsim>());
                QVERIFY(sims.back()->start(memoryDir.filePath(QStringLiteral("d%1.mem").arg(i))));
                // Devices 0 and 3 take Plant A; the other four take line-b.
                lines << sims.back()->device() + (i % 3 ? QStringLiteral(" line-b") : QStringLiteral(" Plant A"));
            }
            const QString list = devicesFile(QStringLiteral("jobs.txt"), lines);
            const ToolRun r = runTool({QStringLiteral("--devices"), list, QStringLiteral("--no-ping"), QStringLiteral("--jobs"),
                                       round ? QStringLiteral("8") : QStringLiteral("1")});
            QVERIFY2(r.exitCode == 0, r.out + r.err);
            // Six result lines, plus the summary line with its counts.
            QCOMPARE(r.out.count("\tdone\t"), 6);
            QVERIFY2(r.out.contains("6 devices: 6 done, 0 failed"), r.out.constData());
            for (auto &sim : sims)
                memories[round] << sim->stopAndRead();
        }
        // Device i holds the same memory in both rounds, whatever the number of jobs.
        QVERIFY(memories[0] == memories[1]);
        // Device 0 is a Plant A device and device 1 a line-b device, so equal rounds also mean
        // correct images.
        QVERIFY(holdsImages(memories[0][0], m_imagesA));
        QVERIFY(holdsImages(memories[0][1], m_imagesB));
    }

    void duplicateDeviceRefused()
    {
        QTemporaryDir memoryDir;
        Gwsim sim;
        QVERIFY(sim.start(memoryDir.filePath(QStringLiteral("device.mem"))));
        // The third line repeats the first line's address with another folder; the second names a
        // port nothing listens on.
        const QString list = devicesFile(QStringLiteral("dup.txt"), {sim.device() + QStringLiteral(" Plant A"),
                                                                     QStringLiteral("127.0.0.1:%1").arg(freePort()) + QStringLiteral(" line-b"),
                                                                     sim.device() + QStringLiteral(" line-b")});
        const ToolRun r = runTool({QStringLiteral("--devices"), list, QStringLiteral("--no-ping")});
        // The whole list is refused before any device is contacted: exit 1, nothing on standard
        // output, and the valid first device is never served.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("line 3") && r.err.contains("already named on line 1"), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(sim.servedBeforeNow(), 0);
    }

    void badUsage_data()
    {
        // Each row gives the arguments and a word that standard error must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("words");
        QTest::newRow("nothing") << QStringList{} << QByteArray("usage");
        QTest::newRow("folder without device") << QStringList{"DIR"} << QByteArray("usage");
        QTest::newRow("device without folder") << QStringList{"--device", "127.0.0.1"} << QByteArray("usage");
        QTest::newRow("two folders") << QStringList{"DIR", "DIR", "--device", "127.0.0.1"} << QByteArray("usage");
        QTest::newRow("host name") << QStringList{"DIR", "--device", "localhost"} << QByteArray("localhost");
        // The refusal points the user to --no-ping.
        QTest::newRow("IPv6 with the echo check") << QStringList{"DIR", "--device", "::1"} << QByteArray("--no-ping");
        QTest::newRow("unknown mode") << QStringList{"DIR", "--device", "127.0.0.1", "--mode", "all"} << QByteArray("all");
        QTest::newRow("firmware file, configuration mode") << QStringList{"DIR", "--device", "127.0.0.1", "--firmware", "x"} << QByteArray("--firmware");
        QTest::newRow("unknown option") << QStringList{"DIR", "--device", "127.0.0.1", "--fast"} << QByteArray("fast");
        QTest::newRow("device twice") << QStringList{"DIR", "--device", "127.0.0.1", "--device", "127.0.0.2"} << QByteArray("more than once");
        QTest::newRow("jobs for one device") << QStringList{"DIR", "--device", "127.0.0.1", "--jobs", "2"} << QByteArray("--jobs");
        QTest::newRow("list and folder") << QStringList{"DIR", "--devices", "LIST"} << QByteArray("--devices");
        QTest::newRow("jobs 0") << QStringList{"--devices", "LIST", "--jobs", "0"} << QByteArray("--jobs");
        QTest::newRow("jobs not a number") << QStringList{"--devices", "LIST", "--jobs", "many"} << QByteArray("--jobs");
        QTest::newRow("list missing") << QStringList{"--devices", "MISSING"} << QByteArray("does not exist");
        QTest::newRow("list with a bad line") << QStringList{"--devices", "BAD"} << QByteArray("line 2");
        // The refusal names the line of the list that holds the IPv6 device.
        QTest::newRow("IPv6 in a list with the echo check") << QStringList{"--devices", "SIX"} << QByteArray("line 1: the echo check");
    }

    // The list files are rewritten for every row; placeholders are then replaced by their paths.
    void badUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, words);
        devicesFile(QStringLiteral("list.txt"), {QStringLiteral("127.0.0.1:1 Plant A")});
        devicesFile(QStringLiteral("bad.txt"), {QStringLiteral("127.0.0.1:1 Plant A"), QStringLiteral("127.0.0.1:x Plant A")});
        devicesFile(QStringLiteral("six.txt"), {QStringLiteral("[::1]:1 Plant A")});
        args = filledIn(args, {{"DIR", m_configA},
                               {"LIST", path(QStringLiteral("list.txt"))},
                               {"BAD", path(QStringLiteral("bad.txt"))},
                               {"SIX", path(QStringLiteral("six.txt"))},
                               {"MISSING", path(QStringLiteral("missing.txt"))}});
        const ToolRun r = runTool(args);
        // Every row ends with exit 1, its reason on standard error and an empty standard output.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(words), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

#ifdef Q_OS_UNIX
    // Ctrl+C, and SIGTERM or SIGHUP as Ctrl+C: the running device finishes, the rest are named as not started.
    void interruptStopsStarting_data()
    {
        // The signal is carried as an int and sent by interrupt().
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void interruptStopsStarting()
    {
        QFETCH(int, signal);
        // Ports held here and never answered: each device takes its full wait.
        std::vector<std::unique_ptr<QUdpSocket>> deaf;
        QStringList lines;
        for (int i = 0; i < 5; ++i) {
            deaf.push_back(std::make_unique<QUdpSocket>());
            QVERIFY(deaf.back()->bind(QHostAddress::LocalHost, 0));
            lines << QStringLiteral("127.0.0.1:%1 Plant A").arg(deaf.back()->localPort());
        }
        const QString list = devicesFile(QStringLiteral("stop.txt"), lines);
        // One job runs the devices one after another, so one device at a time is running when the
        // signal arrives.
        const ToolRun r = runTool({QStringLiteral("--devices"), list, QStringLiteral("--no-ping"), QStringLiteral("--jobs"), QStringLiteral("1")},
                                  [signal](QProcess &p) {
                                      // After the first device's line, while the second runs.
                                      QByteArray seen;
                                      // peek leaves the output unread, so the line is still in
                                      // r.out afterwards. The loop ends once a whole line, the
                                      // first device's result, has arrived.
                                      while (!seen.contains('\n') && p.waitForReadyRead(30000))
                                          seen += p.peek(4096);
                                      QVERIFY2(interrupt(p, signal), "cfxtool ended before its Ctrl+C");
                                  });
        // Exit 2: no device was done and some were never started.
        QCOMPARE(r.exitCode, 2);
        const int finished = int(r.out.count("\tno-answer\t"));
        const int notStarted = int(r.out.count("not started: "));
        // The first device's line was seen before the signal; a device still running at the signal
        // may finish as well, which gives at most two.
        QVERIFY2(finished >= 1 && finished <= 2, r.out.constData());
        // Each device is either finished or named as not started, never both and never missing.
        QCOMPARE(finished + notStarted, 5);
        QVERIFY2(r.out.contains(QStringLiteral("%1 not started").arg(notStarted).toUtf8()), r.out.constData());
    }
#endif

    // cfxtool update takes a device address as the update window does: the
    // window's fields, joined into the job, name the same device for both.
    void deviceAddressAsTheWindowReadsIt_data()
    {
        // The four address fields as typed; the address is empty when both parsers must refuse.
        QTest::addColumn<QStringList>("fields"); // as typed in the update window
        QTest::addColumn<QString>("address");    // empty: refused by both
        QTest::newRow("plain") << QStringList{"127", "0", "0", "1"} << "127.0.0.1";
        QTest::newRow("leading zeros") << QStringList{"127", "000", "0", "01"} << "127.0.0.1";
        // Both "0x7F" and "$1" are read as hex parts.
        QTest::newRow("hex part") << QStringList{"0x7F", "0", "0", "$1"} << "127.0.0.1";
        QTest::newRow("part over 255") << QStringList{"127", "0", "0", "256"} << "";
        QTest::newRow("empty part") << QStringList{"127", "", "0", "1"} << "";
        QTest::newRow("not a number") << QStringList{"127", "0", "0", "one"} << "";
    }

    void deviceAddressAsTheWindowReadsIt()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, address);
        // jobAddress joins the fields as the window writes them into its job; both parsers then
        // read that same text.
        const QString text = jobAddress({fields[0], fields[1], fields[2], fields[3]});
        const auto updater = deviceAddress(text); // the updater reading the window's job
        const auto tool = parseEndpoint(text);    // cfxtool update --device
        QCOMPARE(updater.has_value(), !address.isEmpty());
        QCOMPARE(tool.has_value(), !address.isEmpty());
        if (address.isEmpty())
            return;
        QCOMPARE(*updater, QHostAddress(address));
        QCOMPARE(tool->address, QHostAddress(address));
    }

    // A device address with leading zeros reaches the device through the fleet
    // update: a simulator in a thread of its own on 127.0.0.1.
    void deviceAddressWithLeadingZerosIsUpdated()
    {
        // FleetUpdate::run blocks this thread, so the in-process simulator needs a thread with its
        // own event loop to answer.
        QThread thread;
        thread.start();
        // Lambdas invoked on this object run in the simulator thread.
        QObject inThread;
        inThread.moveToThread(&thread);
        std::unique_ptr<SimulatorServer> device;
        quint16 port = 0;
        // The blocking call returns only after the server exists and listens in that thread. port
        // stays 0 if listen fails.
        QMetaObject::invokeMethod(&inThread, [&] {
            device = std::make_unique<SimulatorServer>();
            if (device->listen(QHostAddress::LocalHost, 0))
                port = device->port();
        }, Qt::BlockingQueuedConnection);
        // Stops the simulator, keeping its memory; once, on every way out.
        QByteArray memory;
        bool stopped = false;
        // std::exchange makes later calls return at once, so the explicit call and the scope guard
        // stop the simulator only once.
        auto stop = [&] {
            if (std::exchange(stopped, true))
                return;
            // The memory is copied and the server destroyed in its own thread, before that thread
            // quits.
            QMetaObject::invokeMethod(&inThread, [&] {
                memory = device->device().memory();
                device.reset();
            }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        };
        // Runs stop when a QVERIFY returns early, so the thread is never destroyed while still
        // running.
        const auto stopOnReturn = qScopeGuard(stop);
        QVERIFY(port != 0);

        QString why;
        // The address text carries leading zeros in two of its parts.
        const auto endpoint = parseEndpoint(QStringLiteral("127.000.0.01:%1").arg(port), &why);
        QVERIFY2(endpoint, qPrintable(why));
        DeviceEntry d;
        d.endpoint = *endpoint;
        d.configuration = QStringLiteral("Plant A");
        d.configurationPath = m_configA;
        FleetOptions options;
        options.ping = false;
        const FleetReport report = FleetUpdate({d}, options).run();
        QCOMPARE(report.results.size(), 1);
        QVERIFY2(report.results[0].outcome == DeviceOutcome::Done, qPrintable(report.results[0].message));
        // The report names the device in its plain form, without the zeros.
        QCOMPARE(report.results[0].device, QStringLiteral("127.0.0.1:%1").arg(port));
        // Stopped before the memory is read; the guard then does nothing.
        stop();
        QVERIFY(holdsImages(memory, m_imagesA));
    }

    // The command line of cfxtool update, read without a process: the options
    // in a few words, or the refusal, its exit code and whether the usage follows.
    void updateOptions_data()
    {
        // A row gives the arguments, whether they are accepted, the description or exact error,
        // and whether the usage text follows.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected"); // the options described, or the error
        QTest::addColumn<bool>("usage");
        // Relative folders and firmware paths resolve against the current directory, as the
        // relative row shows.
        const QString here = QDir::currentPath();
        // Defaults: port 2008, configuration mode, the MASTER image, the echo check on, plain text
        // output.
        QTest::newRow("one device") << QStringList{"/plant/A", "--device", "127.0.0.1"} << true
                                    << "device 127.0.0.1:2008, folder /plant/A at /plant/A, configuration, MASTER image" << false;
        QTest::newRow("one device, everything") << QStringList{"--json", "--device", "[::1]:5000", "--mode", "both", "--no-ping",
                                                               "--firmware", "/fw/image.sim", "--read-back", "/plant/A"}
                                                << true
                                                << "device [::1]:5000, folder /plant/A at /plant/A, both, /fw/image.sim, read-back, "
                                                   "no echo check, JSON"
                                                << false;
        QTest::newRow("relative folder and firmware") << QStringList{"line-b", "--device", "127.0.0.1:9", "--mode", "firmware", "--firmware", "fw.sim"}
                                                      << true
                                                      << "device 127.0.0.1:9, folder line-b at " + here + "/line-b, firmware, " + here + "/fw.sim"
                                                      << false;
        // A fleet without --jobs runs 8 jobs.
        QTest::newRow("fleet") << QStringList{"--devices", "list.txt"} << true << "devices list.txt, 8 jobs, configuration, MASTER image" << false;
        // Options with a single dash are accepted, and 1024 jobs is the upper limit.
        QTest::newRow("fleet, words with one dash") << QStringList{"-devices", "l", "-jobs", "1024", "-mode", "firmware", "-no-ping"} << true
                                                   << "devices l, 1024 jobs, firmware, MASTER image, no echo check" << false;
        // The list file is not read here, so an IPv6 list with the echo check passes; that refusal
        // comes later from echoCheckRefusal.
        QTest::newRow("fleet of IPv6 with the echo check") << QStringList{"--devices", "six.txt", "--jobs", "1"} << true
                                                          << "devices six.txt, 1 jobs, configuration, MASTER image" << false;

        const QString oneFolder = "give one configuration folder DIR and --device ADDR[:PORT], or --devices FILE.";
        QTest::newRow("nothing") << QStringList{} << false << oneFolder << true;
        QTest::newRow("folder without device") << QStringList{"DIR"} << false << oneFolder << true;
        QTest::newRow("device without folder") << QStringList{"--device", "127.0.0.1"} << false << oneFolder << true;
        QTest::newRow("two folders") << QStringList{"DIR", "DIR", "--device", "127.0.0.1"} << false << oneFolder << true;
        // The host-name refusal is taken from parseEndpoint itself, so both texts must be
        // identical.
        QString why;
        parseEndpoint(QStringLiteral("localhost"), &why);
        QTest::newRow("host name") << QStringList{"DIR", "--device", "localhost"} << false << why << true;
        // This refusal is given without the usage text.
        QTest::newRow("IPv6 with the echo check") << QStringList{"DIR", "--device", "::1"} << false
                                                  << "the echo check works on IPv4 only; add --no-ping for [::1]:2008." << false;
        QTest::newRow("unknown mode") << QStringList{"DIR", "--device", "127.0.0.1", "--mode", "all"} << false
                                      << "\"all\" is not a mode (configuration, firmware or both)." << true;
        QTest::newRow("firmware file, configuration mode") << QStringList{"DIR", "--device", "127.0.0.1", "--firmware", "x"} << false
                                                           << "--firmware goes with --mode firmware or both." << true;
        QTest::newRow("unknown option") << QStringList{"DIR", "--device", "127.0.0.1", "--fast"} << false << "Unknown option 'fast'." << true;
        QTest::newRow("value missing") << QStringList{"DIR", "--device"} << false << "Missing value after '--device'." << true;
        QTest::newRow("device twice") << QStringList{"DIR", "--device", "127.0.0.1", "--device", "127.0.0.2"} << false
                                      << "--device is given more than once." << true;
        QTest::newRow("mode twice, the same") << QStringList{"--devices", "l", "--mode", "both", "--mode", "both"} << false
                                              << "--mode is given more than once." << true;
        QTest::newRow("jobs for one device") << QStringList{"DIR", "--device", "127.0.0.1", "--jobs", "2"} << false
                                             << "--jobs goes with --devices." << true;
        QTest::newRow("list and folder") << QStringList{"DIR", "--devices", "LIST"} << false << "--devices FILE takes no DIR and no --device." << true;
        QTest::newRow("list and device") << QStringList{"--devices", "LIST", "--device", "127.0.0.1"} << false
                                         << "--devices FILE takes no DIR and no --device." << true;
        // Zero, 1025, a negative value, a word and an empty value all draw the same refusal.
        for (const char *jobs : {"0", "1025", "-1", "many", ""})
            QTest::addRow("jobs '%s'", jobs) << QStringList{"--devices", "LIST", "--jobs", jobs} << false
                                             << "--jobs wants a number from 1 to 1024." << true;
        // --jobs 0 comes first on the line, yet the mode's refusal is reported; the unknown mode
        // is caught before both the jobs range and the DIR with --devices conflict.
        QTest::newRow("first fault wins") << QStringList{"--jobs", "0", "--mode", "all", "--devices", "LIST", "DIR"} << false
                                          << "\"all\" is not a mode (configuration, firmware or both)." << true;
    }

    // An accepted line is compared through describe; a refused one through its exact error. Exit
    // code 0 goes with acceptance and 1 with refusal.
    void updateOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        QFETCH(bool, usage);
        const UpdateOptionsRead read = parseUpdateOptions(args);
        QCOMPARE(read.ok(), ok);
        QCOMPARE(ok ? describe(read.options) : read.error, expected);
        QCOMPARE(read.showUsage, usage);
        QCOMPARE(read.exitCode, ok ? 0 : 1);
    }

    // The echo check speaks IPv4 only: the first IPv6 device of a list is named with its line.
    void echoCheckRefusesIPv6_data()
    {
        // A row gives the list text, whether the echo check is on, and the expected refusal (empty
        // when none).
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("ping");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("IPv4 only") << QByteArray("127.0.0.1:1 a\n127.0.0.1:2 b\n") << true << "";
        QTest::newRow("IPv6 on line 2") << QByteArray("127.0.0.1:1 a\n[::1]:7 b\n::1 c\n") << true
                                        << "line 2: the echo check works on IPv4 only; add --no-ping for [::1]:7.";
        // With the check off, IPv6 devices pass.
        QTest::newRow("IPv6 without the check") << QByteArray("[::1]:7 b\n") << false << "";
    }

    void echoCheckRefusesIPv6()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, ping);
        QFETCH(QString, refusal);
        const DeviceListRead read = parseDeviceList(list, QStringLiteral("/plant"), QStringLiteral("devices.txt"));
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(echoCheckRefusal(read.devices, ping), refusal);
    }

    // Interrupted after every started device succeeded, the fleet is still not done.
    void interruptedFleetIsNotDone()
    {
        QTemporaryDir memoryDir;
        std::vector<std::unique_ptr<Gwsim>> sims;
        QList<DeviceEntry> devices;
        for (int i = 0; i < 2; ++i) {
            sims.push_back(std::make_unique<Gwsim>());
            QVERIFY(sims.back()->start(memoryDir.filePath(QStringLiteral("d%1.mem").arg(i))));
            DeviceEntry d;
            d.endpoint = *parseEndpoint(sims.back()->device());
            d.configuration = QStringLiteral("Plant A");
            d.configurationPath = m_configA;
            devices << d;
        }
        // Shared with the fleet, which checks it before starting each device.
        std::atomic<bool> stop{false};
        FleetOptions options;
        options.ping = false;
        // With one job, the second device would start only after the first one finishes.
        options.jobs = 1;
        options.stop = &stop;
        FleetUpdate update(devices, options);
        // Setting the flag when the first result arrives keeps the second device from starting.
        update.onFinished = [&stop](const DeviceResult &) { stop = true; };
        const FleetReport report = update.run();
        QCOMPARE(report.results.size(), 1);
        QCOMPARE(outcomeName(report.results[0].outcome), QStringLiteral("done"));
        // notStarted holds the index of the second device in the list.
        QCOMPARE(report.notStarted, QList<qsizetype>{1});
        // Every result is done, yet a device left unstarted makes the fleet not done.
        QVERIFY(!report.allDone());
        QVERIFY(holdsImages(sims[0]->stopAndRead(), m_imagesA));
    }

#ifdef Q_OS_LINUX
    // Ctrl+C while the first device runs: it finishes done, the others are
    // named as not started, and the exit code says the fleet is not done.
    void interruptAfterSuccessExitsTwo()
    {
        // The first reply waits until cfxtool has taken the Ctrl+C: its handler
        // puts the default action back, so the handler no longer shows as caught.
        QProcess *tool = nullptr;
        // The filter runs in this thread, inside runTool's event loop, on each request to the
        // first device; tool is set before that loop starts.
        bool signalled = false;
        bool taken = false;
        SimulatorServer first;
        QVERIFY(first.listen(QHostAddress::LocalHost, 0));
        first.setReplyFilter([&](QByteArray &) {
            // SIGINT is sent once, only after cfxtool shows a handler. The reply is then held for
            // up to 4 s while the caught bit clears, so the signal lands while the first device is
            // mid-update.
            if (tool && !signalled && catchesInterrupt(tool->processId()) == true && (signalled = interrupt(*tool))) {
                const QDeadlineTimer deadline(4000);
                while (catchesInterrupt(tool->processId()) == true && !deadline.hasExpired())
                    QThread::msleep(1);
                // taken is true only if the handler ran, that is, if the caught bit cleared before
                // the deadline.
                taken = catchesInterrupt(tool->processId()) == false;
            }
            return true;
        });
        const QString firstDevice = QStringLiteral("127.0.0.1:%1").arg(first.port());
        const QString second = QStringLiteral("127.0.0.1:%1").arg(freePort());
        const QString third = QStringLiteral("127.0.0.1:%1").arg(freePort());
        const QString list = devicesFile(QStringLiteral("interrupted.txt"), {firstDevice + QStringLiteral(" Plant A"),
                                                                             second + QStringLiteral(" Plant A"),
                                                                             third + QStringLiteral(" Plant A")});
        // A 5000 ms reply wait keeps the held reply, up to 4 s, within the tool's wait.
        const ToolRun r = runTool({QStringLiteral("--devices"), list, QStringLiteral("--no-ping"), QStringLiteral("--jobs"), QStringLiteral("1")},
                                  [&tool](QProcess &p) { tool = &p; }, 5000);
        // The QProcess lived inside runTool and is gone now.
        tool = nullptr;
        QVERIFY(signalled);
        QVERIFY(taken);
        QCOMPARE(r.exitCode, 2);
        const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
        // Five parts: the device line, the summary, two not-started lines and the empty part after
        // the final newline.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[0].startsWith(firstDevice + QStringLiteral("\tPlant A\tdone\t")), qPrintable(lines[0]));
        // The summary gives counts, the interruption and the elapsed seconds with two decimals.
        QVERIFY2(QRegularExpression(QStringLiteral("^3 devices: 1 done, 0 failed, 2 not started \\(interrupted\\), \\d+\\.\\d\\d s$"))
                     .match(lines[1])
                     .hasMatch(),
                 qPrintable(lines[1]));
        QCOMPARE(lines.mid(2), (QStringList{"not started: " + second + "\tPlant A", "not started: " + third + "\tPlant A", ""}));
        // The first device lives in this process, so its memory is read directly.
        QVERIFY(holdsImages(first.device().memory(), m_imagesA));
    }
#endif

    // Files written by another tool, a declaration or comment before the root,
    // go to every device of a fleet as the same files without them would.
    void fleetReadsPastDeclarationAndComment()
    {
        // Apart from the XML declaration before ParGen.xml and the comment before
        // OPC_UA_Server.xml, the files are line-b's, so the devices must hold m_imagesB.
        const QString declared = path(QStringLiteral("declared"));
        QVERIFY(writeFile(declared + QStringLiteral("/ParGen.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + ParGenB));
        QVERIFY(writeFile(declared + QStringLiteral("/OPC_UA_Server.xml"), "<!-- exported -->\n" + VariablesB));
        QTemporaryDir memoryDir;
        std::vector<std::unique_ptr<Gwsim>> sims;
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            sims.push_back(std::make_unique<Gwsim>());
            QVERIFY(sims.back()->start(memoryDir.filePath(QStringLiteral("d%1.mem").arg(i))));
            lines << sims.back()->device() + QStringLiteral(" declared");
        }
        const ToolRun r = runTool({QStringLiteral("--devices"), devicesFile(QStringLiteral("declared.txt"), lines),
                                   QStringLiteral("--no-ping"), QStringLiteral("--json")});
        // Exit 0: both devices done.
        QVERIFY2(r.exitCode == 0, r.out.constData());
        for (const QJsonValue &v : parseArray(r.out))
            QCOMPARE(v.toObject().value("outcome").toString(), QStringLiteral("done"));
        for (const auto &sim : sims)
            QVERIFY(holdsImages(sim->stopAndRead(), m_imagesB));
    }

    // Addresses that name no single device are refused with their reason, by
    // cfxtool update and by the updater reading the window's job alike.
    void addressesNamingNoDeviceRefused_data()
    {
        // A row gives the address and the word the refusal must hold, empty when the address names
        // a device.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason"); // empty: a device address
        QTest::newRow("unspecified") << "0.0.0.0" << "unspecified";
        QTest::newRow("unspecified with zeros") << "000.000.000.000" << "unspecified";
        QTest::newRow("broadcast") << "255.255.255.255" << "broadcast";
        QTest::newRow("broadcast in hex") << "0xFF.255.255.$FF" << "broadcast";
        QTest::newRow("multicast, lowest") << "224.0.0.1" << "multicast";
        QTest::newRow("multicast, highest") << "239.255.255.255" << "multicast";
        QTest::newRow("IPv6 unspecified") << "::" << "unspecified";
        QTest::newRow("IPv6 multicast") << "ff02::1" << "multicast";
        // The addresses just below and above the 224 to 239 range are accepted.
        QTest::newRow("below multicast") << "223.255.255.255" << "";
        QTest::newRow("above multicast") << "240.0.0.1" << "";
        QTest::newRow("next to unspecified") << "0.0.0.1" << "";
        // The subnet is unknown, so an address ending in .255 is taken as a host.
        QTest::newRow("subnet broadcast is a host here") << "192.168.0.255" << "";
        QTest::newRow("loopback with zeros") << "127.000.000.001" << "";
    }
    void addressesNamingNoDeviceRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // The updater's refusal text comes from this language table.
        LanguageTable texts;
        texts.reset();
        QString error;
        const auto tool = parseEndpoint(text, &error);
        QCOMPARE(tool.has_value(), reason.isEmpty());
        // An accepted address checks contains with an empty reason, which always holds.
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The updater's parser accepts all of these addresses; refusal is left to
        // deviceAddressRefusal.
        const auto updater = deviceAddress(text);
        QVERIFY(updater.has_value());
        const QString refusal = deviceAddressRefusal(*updater, texts);
        QCOMPARE(refusal.isEmpty(), reason.isEmpty());
        // A refusal begins with the address in its plain form and holds the reason.
        QVERIFY2(refusal.contains(reason) && (reason.isEmpty() || refusal.startsWith(updater->toString())), qPrintable(refusal));
    }

    // With --json standard output is JSON also when the update cannot start;
    // the reason goes to standard error as well.
    void updateJsonFailureIsJson_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        // The @ placeholders are replaced inside the arguments with their paths.
        QTest::newRow("broadcast device") << QStringList{"@project", "--device", "255.255.255.255", "--json"} << "broadcast";
        QTest::newRow("unusable devices file") << QStringList{"--devices", "@missing", "--json"} << "missing.txt";
        QTest::newRow("bad usage") << QStringList{"--devices", "@missing", "--jobs", "0", "--json"} << "--jobs";
    }
    // Exit 1 for every row: the update never starts.
    void updateJsonFailureIsJson()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        args.replaceInStrings(QStringLiteral("@project"), path(QStringLiteral("Plant A")));
        args.replaceInStrings(QStringLiteral("@missing"), path(QStringLiteral("missing.txt")));
        const ToolRun r = runTool(args);
        QCOMPARE(r.exitCode, 1);
        QJsonParseError parsed;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &parsed);
        // Standard output must be a single JSON object, not an array or text, even though no
        // device ran.
        QVERIFY2(parsed.error == QJsonParseError::NoError && doc.isObject(), r.out.constData());
        QVERIFY2(doc.object().value(QStringLiteral("error")).toString().contains(reason), r.out.constData());
        // The same reason also reaches standard error for readers without JSON.
        QVERIFY2(QString::fromUtf8(r.err).contains(reason), r.err.constData());
    }
};

// Runs the test object under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCommission)
#include "test_commission.moc"
