// The commissioning report: its text, read back with pdftotext, holds the
// configuration's values, the warnings and both images' CRC-32; long tables go
// on over pages with their header repeated. Also `cfxtool report`.

#include "CfxtoolRun.h"
#include "compiler/ImageCompiler.h"
#include "datamap/Report.h"
#include "language/LanguageTable.h"
#include "TestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The PDF's text in reading order, pages separated by form feeds.
QString pdfText(const QString &pdf)
{
    // pdftotext is looked up on the executable search path.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without the tool the returned text is a message, so every contains check fails and prints
    // it.
    if (tool.isEmpty())
        return QStringLiteral("pdftotext is missing: scripts/install-deps installs poppler-utils");
    QProcess p;
    // -layout keeps table cells on their lines; "-" sends the text to standard output.
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A run longer than a minute gives an empty text, and every check on it fails.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A configuration folder "Plant B" with every file and compiled images.
struct Plant
{
    // The whole tree is removed when the Plant goes out of scope, PDFs included.
    QTemporaryDir root;
    QString dir;

    // receiveRows sets how many receive rows are written; the long-table test asks for 150.
    explicit Plant(int receiveRows = 2)
    {
        dir = root.filePath(QStringLiteral("Plant B"));
        QDir().mkpath(dir);
        QVERIFY(writeFile(dir + "/ParGen.xml", "<Par_Gen><OPC_UA_Server_IP1>10</OPC_UA_Server_IP1><OPC_UA_Server_IP2>4</OPC_UA_Server_IP2>"
                                               "<OPC_UA_Server_IP3>0</OPC_UA_Server_IP3><OPC_UA_Server_IP4>77</OPC_UA_Server_IP4>"
                                               "<OPC_UA_Server_Port>4845</OPC_UA_Server_Port><CAN_BAUDRATE>7</CAN_BAUDRATE>"
                                               "<NTP_Server_URL>pool.ntp.test</NTP_Server_URL></Par_Gen>"));
        // One Float variable, BoilerTemp, on positions 10 to 13.
        QVERIFY(writeFile(dir + "/OPC_UA_Server.xml",
                          "<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Float\" Position=\"10\" Length=\"4\" "
                          "Name=\"BoilerTemp\" ReadWrite=\"Read Only\" Mnemonic=\"\"/></OPC_UA_Server_Variables></OPC_UA_Server>"));
        QByteArray receive = "<Receive_Frames>";
        // Ids count up from 0x181 in hex with mnemonics rx1, rx2 and on; every row writes
        // positions 10 and 11, so two or more rows give the overlap warning.
        for (int r = 0; r < receiveRows; ++r)
            receive += "<row Enable=\"Y\" COBID=\"0x" + QByteArray::number(0x181 + r, 16)
                       + "\" CAN_Type=\"2.0A (11 bits)\" Dim=\"2\" TimeOut=\"0\" Byte1=\"10\" Byte2=\"11\" Mnemonic=\"rx"
                       + QByteArray::number(r + 1) + "\"/>";
        QVERIFY(writeFile(dir + "/CAN_Rec_Frames.xml", receive + "</Receive_Frames>"));
        // The send frame's one byte reads position 500, which no receive row writes, hence the
        // "Send frame not written" warning.
        QVERIFY(writeFile(dir + "/CAN_Send_Frames.xml", "<Transmit_Frames><row Enable=\"Y\" COBID=\"0x201\" Dim=\"1\" "
                                                        "Byte1=\"500\" Mnemonic=\"tx\"/></Transmit_Frames>"));
    }
};

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void reportHoldsTheConfiguration()
    {
        Plant plant;
        // Compiled first, so the bin images exist and the report can give their sizes and CRC-32.
        QVERIFY(compileConfiguration(plant.dir).ok);

        LanguageTable texts;
        // Reset before use, so the report's headings are matched against a known set of texts.
        texts.reset();
        const QString pdf = plant.root.filePath("report.pdf");
        // A fixed timestamp makes the report's date text predictable; the result holds a message
        // only on failure.
        const auto failure = writeReport(plant.dir, pdf, texts, QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QVERIFY(readFile(pdf).startsWith("%PDF"));

        const QString text = pdfText(pdf);
        for (const QString &expected :
             {QStringLiteral("Commissioning report"), QStringLiteral("Plant B"), QStringLiteral("2026-03-04 09:30"),
              QStringLiteral("CFX4410 1.001"), QStringLiteral("10.4.0.77"), QStringLiteral("500000 bit/s"),
              QStringLiteral("4845"), QStringLiteral("pool.ntp.test"), QStringLiteral("BoilerTemp"), QStringLiteral("0x182"),
              QStringLiteral("rx2"), QStringLiteral("0x201"),
              QStringLiteral("Receive frames overlap: Positions 10, 11 are written by more than one receive frame byte"),
              QStringLiteral("Send frame not written: Send frame row 1 reads position 500,"),
              QStringLiteral("bank1.bin: 2048 bytes, CRC-32 FA6CAC8D"),
              QStringLiteral("bank2.bin: 32826 bytes, CRC-32 22F5238B")}) {
            // On a miss, the expected text and the first 3000 characters of the report are
            // printed.
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n----\n" + text.left(3000)));
        }
    }

    void longTablesRepeatTheirHeader()
    {
        // 150 receive rows are enough for the receive table to fill at least three pages.
        Plant plant(150);
        LanguageTable texts;
        texts.reset();
        const QString pdf = plant.root.filePath("long.pdf");
        // Not compiled here, so the images are reported as not compiled.
        QVERIFY(!writeReport(plant.dir, pdf, texts));
        const QString text = pdfText(pdf);
        // pdftotext ends each page with a form feed; empty parts are dropped so the count is the
        // page count.
        const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
        // Followed by a space or a line end, so rx10 to rx19 cannot satisfy the check for rx1.
        QVERIFY(text.contains("rx1 ") || text.contains("rx1\n"));
        QVERIFY(text.contains("rx150"));
        // Every page the receive table goes on over starts with its header.
        int pagesWithRows = 0;
        for (const QString &page : pages) {
            // Word bounds keep stray text containing "rx" from marking a page as a receive-table
            // page.
            if (!page.contains(QRegularExpression("\\brx\\d+\\b")))
                continue;
            ++pagesWithRows;
            QVERIFY2(page.contains("CobID") && page.contains("TimeOut"), qPrintable(page.left(400)));
        }
        QVERIFY(pagesWithRows >= 3);
        // The first page's footer gives the full page count.
        QVERIFY(text.contains(QStringLiteral("Page 1 of %1").arg(pages.size())));
        QVERIFY(text.contains("bank1.bin: not compiled"));
    }

    void cfxtoolReport()
    {
        Plant plant;
        const QString pdf = plant.root.filePath("tool.pdf");
        // cfxtool runs the command-line tool with these arguments and returns its exit code and
        // standard error.
        const CfxtoolRun run = cfxtool({"report", plant.dir, pdf});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(pdfText(pdf).contains("BoilerTemp"));

        // A missing output path and a folder that does not exist both give exit code 2.
        QCOMPARE(cfxtool({"report", plant.dir}).exitCode, 2);
        QCOMPARE(cfxtool({"report", plant.root.filePath("none"), pdf}).exitCode, 2);
        const CfxtoolRun unwritable = cfxtool({"report", plant.dir, plant.root.filePath("no/such/dir/r.pdf")});
        // A PDF that cannot be written gives exit code 1.
        QCOMPARE(unwritable.exitCode, 1);
        // Standard error holds the path in the local 8-bit encoding, hence encodeName.
        QVERIFY2(unwritable.err.endsWith(QFile::encodeName(plant.root.filePath("no/such/dir/r.pdf")) + ": No such file or directory\n"),
                 unwritable.err.constData());
    }

    // Whatever the bin folder holds is summed: the check value of CRC-32, and
    // a sum printed with its leading zeros.
    void imageChecksums()
    {
        Plant plant;
        QVERIFY(QDir(plant.dir).mkdir("bin"));
        QVERIFY(writeFile(plant.dir + "/bin/bank1.bin", "123456789"));
        // "ae" sums to a value beginning with two zeros, so the report must print all eight hex
        // digits.
        QVERIFY(writeFile(plant.dir + "/bin/bank2.bin", "ae"));
        LanguageTable texts;
        texts.reset();
        const QString pdf = plant.root.filePath("sums.pdf");
        QVERIFY(!writeReport(plant.dir, pdf, texts));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("bank1.bin: 9 bytes, CRC-32 CBF43926"), qPrintable(text.right(600)));
        QVERIFY2(text.contains("bank2.bin: 2 bytes, CRC-32 00E7DDCE"), qPrintable(text.right(600)));
    }

    // What the update refuses the report says: parameters never saved, and a
    // configuration the compile refuses, with its reason.
    void reportMarksWhatTheUpdateRefuses_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is missing
        QTest::addColumn<QString>("expected");
        // A missing ParGen.xml is reported with a way to make it.
        QTest::newRow("parameters never saved")
            << "ParGen.xml" << QByteArray()
            << "ParGen.xml: the communication parameters were never saved: save them once in Set Communication";
        // The root element is Server instead of OPC_UA_Server, so the compile refuses, and the
        // report gives its reason after the colon.
        QTest::newRow("OPC UA root of another name")
            << "OPC_UA_Server.xml" << QByteArray("<Server><OPC_UA_Server_Variables/></Server>")
            << "The compile refuses this configuration: ";
    }

    void reportMarksWhatTheUpdateRefuses()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        Plant plant;
        // An empty content means the file is removed, not written empty.
        if (content.isEmpty())
            QVERIFY(QFile::remove(plant.dir + "/" + file));
        else
            QVERIFY(writeFile(plant.dir + "/" + file, content));
        LanguageTable texts;
        texts.reset();
        const QString pdf = plant.root.filePath("refused.pdf");
        QVERIFY(!writeReport(plant.dir, pdf, texts));
        // pdftotext breaks long lines and joins "fi": compare the words only.
        const QString text = pdfText(pdf).replace(QChar(0xFB01), QStringLiteral("fi")).simplified();
        // The expected text is simplified too, so spacing differences do not matter.
        QVERIFY2(text.contains(expected.simplified()), qPrintable(text.right(1500)));
    }

    // Headings once each, the windows' own column headers in the chosen
    // language, units on the parameters and amounts, position numbers on the map, and no
    // page that holds only a line or two.
    void readsAsAReport()
    {
        Plant plant;
        // ParGen.xml is rewritten with only the baud rate and the poll time, which must appear
        // with their units.
        QVERIFY(writeFile(plant.dir + "/ParGen.xml", "<Par_Gen><CAN_BAUDRATE>7</CAN_BAUDRATE><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>"));
        QVERIFY(compileConfiguration(plant.dir).ok);
        LanguageTable texts;
        texts.reset();
        // Two texts are overridden, and the report is expected to show the replacements, not the
        // defaults.
        texts.applyText(QStringLiteral("STR1910 = Kennung\nSTR3855 = Variabile non scritta\n"));
        const QString pdf = plant.root.filePath("read.pdf");
        QVERIFY(!writeReport(plant.dir, pdf, texts));
        const QString text = pdfText(pdf);

        for (const char *heading : {"Communication parameters", "OPC UA variables", "CAN receive frames", "Data map",
                                    "Warnings and errors", "Images"})
            QVERIFY2(text.count(QLatin1String(heading)) == 1, heading);
        for (const char *shown : {"Kennung", "R/W", "Dimension (bytes)", "TimeOut (ms)", "Time (ms)", "Length (bytes)", "60 s", "500000 bit/s", "1950",
                                  "Variabile non scritta: Read Only OPC UA variable row 1"})
            QVERIFY2(text.contains(QLatin1String(shown)), shown);
        // Neither the files' attribute names nor a warning's internal key may reach the report.
        QVERIFY(!text.contains("COBID") && !text.contains("ReadWrite") && !text.contains("variable-unwritten"));

        for (const QString &page : text.split(u'\f', Qt::SkipEmptyParts)) {
            QStringList lines = page.split(u'\n', Qt::SkipEmptyParts);
            // Blank lines and page footers are dropped before lines are counted.
            lines.removeIf([](const QString &l) { return l.trimmed().isEmpty() || l.contains("Page "); });
            // A page is either empty or holds more than three lines.
            QVERIFY2(lines.isEmpty() || lines.size() > 3, qPrintable(page));
        }
    }
};

QTEST_MAIN(TestReport)
#include "test_report.moc"
