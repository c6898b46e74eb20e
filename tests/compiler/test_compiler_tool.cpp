// cfxtool compile and inspect as whole processes: exit codes, messages, files.

#include "compiler/ImageCompiler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "CfxtoolRun.h"
#include "TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {


// General parameters for the round trip; the inspect checks below expect this CAN_BAUDRATE value
// to come back as "250000 bit/s" and expect the NTP server and poll time to be read back from the
// compiled image.
const QByteArray ParGen = "<Par_Gen><NTP_Server_URL>192.168.0.1</NTP_Server_URL><NTP_Poll_Time>1000</NTP_Poll_Time>"
                          "<CAN_BAUDRATE>6</CAN_BAUDRATE></Par_Gen><!--SW_VERSION = 1.001-->";
// One enabled receive frame with an 11-bit identifier and four data bytes at positions 10 to 13;
// the bytes marked 'None' are unused, which matches the "4 data bytes" the inspect output must
// report.
const QByteArray Receive = "<Receive_Frames><row Enable='Y' COBID='0x181' CAN_Type='2.0A (11 bits)' Dim='4' "
                           "TimeOut='0' Byte1='10' Byte2='11' Byte3='12' Byte4='13' Byte5='None' Byte6='None' "
                           "Byte7='None' Byte8='None' Mnemonic=''/></Receive_Frames>";
// A single read-only Float variable named Temp at position 10 and length 4; inspect reports it as
// variable 1, and the JSON report has it at index 0 of bank2.opcUa.variables.
const QByteArray Variables = "<OPC_UA_Server><OPC_UA_Server_Variables>"
                             "<row Enable='Y' Type='Float' Position='10' Length='4' Name='Temp' ReadWrite='Read Only' "
                             "Mnemonic=''/></OPC_UA_Server_Variables></OPC_UA_Server>";

} // namespace

// Each test drives the tool through cfxtool(), whose result carries exitCode, out and err, and
// checks only what the tool leaves behind: exit status, standard output, standard error and the
// files under bin/.
class TestCompilerTool : public QObject
{
    Q_OBJECT

private slots:
    // Round trip: compile the three source files, require bin/bank1.bin and bin/bank2.bin to match
    // compileTexts byte for byte, then read them back with inspect as text and as JSON.
    void compileThenInspect()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("ParGen.xml"), ParGen));
        QVERIFY(writeFile(dir.filePath("CAN_Rec_Frames.xml"), Receive));
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), Variables));

        const CfxtoolRun compiled = cfxtool({"compile", dir.path()});
        // Exit code 0 with nothing on standard error is success; the two checks together also rule
        // out a success that still printed warnings.
        QCOMPARE(compiled.exitCode, 0);
        QVERIFY(compiled.err.isEmpty());
        // The same bytes as the in-process compiler.
        const CompiledImages expected = compileTexts({ParGen, Variables, Receive, std::nullopt});
        // If the in-process compile had failed, its banks could not stand as the reference for the
        // tool's output files.
        QVERIFY(expected.ok);
        QCOMPARE(readFile(dir.filePath("bin/bank1.bin")), expected.bank1);
        QCOMPARE(readFile(dir.filePath("bin/bank2.bin")), expected.bank2);

        // Each expected line is looked for as a substring, so their order and any extra lines in
        // the output do not matter.
        const CfxtoolRun words = cfxtool({"inspect", dir.path()});
        QCOMPARE(words.exitCode, 0);
        QVERIFY(words.err.isEmpty());
        const QString text = QString::fromUtf8(words.out);
        for (const char *line : {"CAN bit rate: 250000 bit/s", "frame count: 1",
                                 "frame 1: receive, identifier 0x181 (11-bit), time-out 0 ms, 4 data bytes at 10, 11, 12, 13",
                                 "NTP server: \"192.168.0.1\" at 0x88021, poll time 1000",
                                 "variable 1: Float, position 10, length 4, Read Only, name \"Temp\" at 0x8802D"}) {
            QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
        }
        // The checksum value depends on the image content, so only its form and the "(verified)"
        // mark are checked.
        QVERIFY(text.contains(QRegularExpression("checksum: \\d+ \\(verified\\)")));

        // Here --json comes before the folder; inspectReportsDamagedImages passes it after the
        // folder, so both positions must be accepted.
        const CfxtoolRun json = cfxtool({"inspect", "--json", dir.path()});
        QCOMPARE(json.exitCode, 0);
        // The parse error is checked on its own: object() on a failed parse gives an empty object,
        // and the later lookups would only yield default values.
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(json.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(report["bank1"].toObject()["bitRate"].toInteger(), 250000);
        QCOMPARE(report["bank2"].toObject()["opcUa"].toObject()["variables"].toArray()[0].toObject()["name"].toString(),
                 QString("Temp"));
        // An intact pair of images must give an empty problems array.
        QVERIFY(report["problems"].toArray().isEmpty());
    }

    // The row element is never closed, so parsing fails: the tool must exit 1, print nothing on
    // standard output, name the file and the position, and create neither bank.
    void compileFailureWritesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("CAN_Send_Frames.xml"), "<Transmit_Frames><row COBID='1'>"));
        const CfxtoolRun r = cfxtool({"compile", dir.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.contains("CAN_Send_Frames.xml") && err.contains("line 1, column"), qPrintable(err));
        // Neither output file may exist, not even the first one.
        QVERIFY(!QFileInfo::exists(dir.filePath("bin/bank1.bin")));
        QVERIFY(!QFileInfo::exists(dir.filePath("bin/bank2.bin")));
    }

    // Each row is an argument list the tool must refuse with exit code 2 and a usage message; exit
    // 2 keeps usage errors apart from the exit 1 of a failed compile or inspect.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("compile without folder") << QStringList{"compile"};
        QTest::newRow("compile with two folders") << QStringList{"compile", "a", "b"};
        QTest::newRow("inspect without folder") << QStringList{"inspect", "--json"};
        QTest::newRow("inspect with unknown option") << QStringList{"inspect", "--xml"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        const CfxtoolRun r = cfxtool(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.startsWith("usage:"));
    }

    void inspectReportsDamagedImages_data()
    {
        // Length code: -1 leaves the file out, 0 writes it whole, -2 writes all but its last byte,
        // and any other value keeps that many leading bytes.
        QTest::addColumn<int>("bank1Length"); // -1: missing
        QTest::addColumn<int>("bank2Length");
        QTest::addColumn<QString>("problem");
        // A bank1 cut to 1000 bytes must be reported together with the 2048 bytes the message
        // expects.
        QTest::newRow("bank1 truncated") << 1000 << 0 << "bank1.bin is 1000 bytes long instead of 2048: truncated";
        QTest::newRow("bank2 truncated in the frame table") << 0 << 5000 << "truncated";
        // Dropping only the final byte cuts into the names at the end of bank2, so the tool must
        // report "has no end" instead of a plain truncation.
        QTest::newRow("bank2 truncated in the names") << 0 << -2 << "has no end";
        QTest::newRow("bank2 missing") << 0 << -1 << "bank2.bin is missing";
        QTest::newRow("bank1 missing") << -1 << 0 << "bank1.bin is missing";
    }
    void inspectReportsDamagedImages()
    {
        QFETCH(int, bank1Length);
        QFETCH(int, bank2Length);
        QFETCH(QString, problem);
        const CompiledImages images = compileTexts({ParGen, Variables, Receive, std::nullopt});
        QVERIFY(images.ok);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        // Returning true for -1 lets the QVERIFY below pass while the file stays absent.
        auto place = [&](const char *name, const QByteArray &bytes, int length) {
            if (length == -1)
                return true;
            // Example: a bank2 of N bytes with code -2 keeps N - 1 bytes; code 5000 keeps bytes 0
            // to 4999; code 0 keeps all N.
            const qsizetype keep = length == 0 ? bytes.size() : length == -2 ? bytes.size() - 1 : length;
            return writeFile(dir.filePath(QStringLiteral("bin/") + name), bytes.left(keep));
        };
        QVERIFY(place("bank1.bin", images.bank1, bank1Length));
        QVERIFY(place("bank2.bin", images.bank2, bank2Length));

        // Text mode and --json mode must both fail with exit code 1 and name the problem on
        // standard error, so JSON mode cannot report damage only inside its report.
        for (const QStringList &args : {QStringList{"inspect", dir.path()}, QStringList{"inspect", dir.path(), "--json"}}) {
            const CfxtoolRun r = cfxtool(args);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(QString::fromUtf8(r.err).contains(problem), r.err.constData());
        }
    }
};

// A GUI-less test main is enough, because only the tool and file contents are checked.
QTEST_GUILESS_MAIN(TestCompilerTool)
#include "test_compiler_tool.moc"
