// cfxtool replay as a whole process: its JSON and CSV, the time --at, its
// exit codes, and the comparison with the CAN database a configuration came from.

#include "CfxtoolRun.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Two 8-byte receive frames. As the expected values below show, 0x10's bytes fill positions 0 to 7
// and 0x11's fill 8 to 15; for example, frame bytes 01 41 give Small 0x0141 in big-endian order.
const QByteArray Rows = "<Receive_Frames>"
                        "<row Enable=\"Y\" COBID=\"0x10\" CAN_Type=\"2.0A (11 bits)\" Dim=\"8\" TimeOut=\"0\" Byte1=\"0\" Byte2=\"1\" "
                        "Byte3=\"2\" Byte4=\"3\" Byte5=\"4\" Byte6=\"5\" Byte7=\"6\" Byte8=\"7\"/>"
                        "<row Enable=\"Y\" COBID=\"0x11\" CAN_Type=\"2.0A (11 bits)\" Dim=\"8\" TimeOut=\"0\" Byte1=\"8\" Byte2=\"9\" "
                        "Byte3=\"10\" Byte4=\"11\" Byte5=\"12\" Byte6=\"13\" Byte7=\"14\" Byte8=\"15\"/>"
                        "</Receive_Frames>";

QByteArray variable(const char *type, int position, int length, const char *name)
{
    // The name goes in unescaped, so callers pass XML-escaped text, as with &quot;.
    return QByteArray("<row Enable=\"Y\" Type=\"") + type + "\" Position=\"" + QByteArray::number(position) + "\" Length=\""
           + QByteArray::number(length) + "\" ReadWrite=\"Read Only\" Name=\"" + name + "\"/>";
}

// The variables overlap on purpose: On, Small and Word all start at position 0, and Big and Real
// share positions 8 to 15. Never, at position 100, lies in no frame.
const QByteArray Variables = "<OPC_UA_Server><OPC_UA_Server_Variables>" + variable("Boolean", 0, 1, "On")
                             + variable("Int16", 0, 2, "Small") + variable("UInt32", 0, 4, "Word")
                             + variable("Int64", 8, 8, "Big") + variable("Double", 8, 8, "Real")
                             + variable("ByteString", 4, 3, "Raw") + variable("String", 1, 3, "Text, &quot;quoted&quot;")
                             + variable("Byte", 100, 1, "Never") + "</OPC_UA_Server_Variables></OPC_UA_Server>";

QString makeConfiguration(const QTemporaryDir &dir)
{
    // An empty string means a table could not be written.
    if (!writeFile(dir.filePath("cfg/CAN_Rec_Frames.xml"), Rows) || !writeFile(dir.filePath("cfg/OPC_UA_Server.xml"), Variables))
        return {};
    return dir.filePath("cfg");
}

QJsonObject jsonOf(const CfxtoolRun &r)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    // Output that does not parse becomes {"unparsed": text}, so a failing comparison shows what
    // was printed.
    return error.error == QJsonParseError::NoError ? o : QJsonObject{{"unparsed", QString::fromUtf8(r.out)}};
}

QJsonObject valuesOf(const QJsonObject &report)
{
    QJsonObject values;
    for (const QJsonValue &v : report["variables"].toArray())
        values[v["name"].toString()] = v["value"];
    return values;
}

// Replaces the value of attribute `name` in the first row of a table file holding `rowMark`.
QByteArray withAttribute(QByteArray file, const QByteArray &rowMark, const QByteArray &name, const QByteArray &value)
{
    const qsizetype row = file.indexOf(rowMark);
    // Searches only after the first row holding rowMark, and both must be present. The offset +3
    // skips the space, "=" and the opening quote: for "Byte2", " Byte2=\"" is 8 characters, so
    // `at` lands on the value.
    const qsizetype at = file.indexOf(" " + name + "=\"", row) + name.size() + 3;
    const qsizetype end = file.indexOf('"', at);
    return file.replace(at, end - at, value);
}

QByteArray attribute(const QByteArray &file, const QByteArray &rowMark, const QByteArray &name)
{
    const qsizetype row = file.indexOf(rowMark);
    const qsizetype at = file.indexOf(" " + name + "=\"", row) + name.size() + 3;
    return file.mid(at, file.indexOf('"', at) - at);
}

} // namespace

class TestCfxtoolReplay : public QObject
{
    Q_OBJECT
private slots:
    void jsonReport()
    {
        QTemporaryDir dir;
        const QString cfg = makeConfiguration(dir);
        const QString log = dir.filePath("bus.log");
        // Seven lines: the "junk" line is skipped, leaving 6 frames. Three are taken: 010 twice
        // and 011 once. 12345678 has eight hex digits, so it is extended; 7FF#R is a remote frame.
        QVERIFY(writeFile(log, "(1.0) can0 010#0141424344a0ff00\n"
                               "(1.5) can0 011#FEFFFFFFFFFFFFFF\n"
                               "(2.0) can0 12345678#00\n(2.1) can0 12345678#00\n(2.2) can0 7FF#R\n"
                               "junk\n(2.5) can0 010#0000000000000000\n"));
        const CfxtoolRun r = cfxtool({"replay", cfg, log, "--json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject report = jsonOf(r);
        QCOMPARE(report.keys(), (QStringList{"disagreements", "frames", "not_taken", "short", "skipped_lines", "taken", "timeouts", "variables"}));
        QCOMPARE(report["frames"].toInt(), 6);
        QCOMPARE(report["taken"].toInt(), 3);
        QCOMPARE(report["skipped_lines"].toInt(), 1);
        // Untaken identifiers are counted. They are expected in this order, not the order in which
        // they first appeared.
        QCOMPARE(report["not_taken"].toArray(),
                 QJsonArray({QJsonObject{{"id", 0x7FF}, {"extended", false}, {"count", 1}},
                             QJsonObject{{"id", 0x12345678}, {"extended", true}, {"count", 2}}}));
        QStringList names;
        for (const QJsonValue &v : report["variables"].toArray())
            names.append(v["name"].toString());
        // Names in configuration order, with &quot; read back as a quote.
        QCOMPARE(names, (QStringList{"On", "Small", "Word", "Big", "Real", "Raw", "Text, \"quoted\"", "Never"}));
        const QJsonObject values = valuesOf(report);
        // Without --at, values are those after the last frame, 010 all zeros. Big comes from 011's
        // FE FF … FF: read little-endian that is -2, given as a string. The same eight bytes read
        // as a double have an all-ones exponent and a nonzero fraction, hence "NaN". Never was
        // never written, so it is null.
        QCOMPARE(values["On"], QJsonValue(false));
        QCOMPARE(values["Small"], QJsonValue(0));
        QCOMPARE(values["Big"], QJsonValue("-2"));
        QCOMPARE(values["Real"], QJsonValue("NaN"));
        QCOMPARE(values["Raw"], QJsonValue("000000"));
        QCOMPARE(values["Text, \"quoted\""], QJsonValue(""));
        QCOMPARE(values["Never"], QJsonValue(QJsonValue::Null));

        // The values at a time, and in the other byte order.
        const QJsonObject at = valuesOf(jsonOf(cfxtool({"replay", cfg, log, "--json", "--at", "0.4", "--byte-order", "big"})));
        QCOMPARE(at["On"], QJsonValue(true));
        QCOMPARE(at["Small"], QJsonValue(0x0141));
        QCOMPARE(at["Word"], QJsonValue(double(0x01414243)));
        QCOMPARE(at["Raw"], QJsonValue("44a0ff"));
        QCOMPARE(at["Text, \"quoted\""], QJsonValue("ABC"));
        QCOMPARE(at["Big"], QJsonValue(QJsonValue::Null));
        // 011 came at log time 1.5, that is 0.5, so a frame at exactly the --at time is included.
        QCOMPARE(valuesOf(jsonOf(cfxtool({"replay", cfg, log, "--json", "--at", "0.5"})))["Big"], QJsonValue("-2"));
    }

    void csvTimeline()
    {
        QTemporaryDir dir;
        const QString cfg = makeConfiguration(dir);
        const QString log = dir.filePath("bus.asc");
        // A text log with a header line, CRLF line ends and absolute times, holding three 2-byte
        // frames for 0x10 at 0.25, 0.5 and 0.75.
        QVERIFY(writeFile(log, "base hex  timestamps absolute\r\n 0.25 1 10 Rx d 2 01 41\r\n 0.5 1 10 Rx d 2 01 41\r\n"
                               " 0.75 1 10 Rx d 2 00 41\r\n"));
        const CfxtoolRun r = cfxtool({"replay", cfg, log, "--csv", dir.filePath("out.csv")});
        QCOMPARE(r.exitCode, 0);
        // The CSV goes to its file, and the summary to standard output.
        QVERIFY(r.out.contains("frames read: 3\n"));
        const QList<QByteArray> lines = readFile(dir.filePath("out.csv")).split('\n');
        QCOMPARE(lines.first(), QByteArray("time,variable,value"));
        // Only changes; the first write counts as one; a field with a comma or quote is quoted.
        QVERIFY(lines.contains("0.000000,On,true"));
        QVERIFY(lines.contains("0.000000,\"Text, \"\"quoted\"\"\",A"));
        // Times start at the first frame, so 0.75 is written as 0.500000. Byte 0 turning from 01
        // to 00 is On's change.
        QVERIFY(lines.contains("0.500000,On,false"));
        // Small changes once, at the third frame, after its first write. The identical second
        // frame adds no line.
        QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.contains(",Small,"); }), 2);
        QVERIFY(!readFile(dir.filePath("out.csv")).contains(",Never,"));
    }

    void exitCodes_data()
    {
        // Exit 1 covers bad arguments, 2 inputs that cannot be read, and 0 a good run. The message
        // must be a substring of standard error; the empty one for "all well" always matches.
        QTest::addColumn<QStringList>("args"); // CFG, LOG, EMPTY and FIFO stand for files of the test
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no log") << QStringList{"CFG"} << 1 << "usage";
        QTest::newRow("bad byte order") << QStringList{"CFG", "LOG", "--byte-order", "middle"} << 1 << "little or big";
        QTest::newRow("negative time") << QStringList{"CFG", "LOG", "--at", "-1"} << 1 << "--at";
        QTest::newRow("unknown option") << QStringList{"CFG", "LOG", "--fast"} << 1 << "--fast";
        QTest::newRow("the timeline over a file of the configuration") << QStringList{"CFG", "LOG", "--csv", "CFG/OPC_UA_Server.xml"} << 1
                                                                        << "file of the configuration itself";
        QTest::newRow("missing log") << QStringList{"CFG", "CFG/none.log"} << 2 << "none.log";
        QTest::newRow("a folder as log") << QStringList{"CFG", "CFG"} << 2 << "regular file";
        // Nothing ever writes to the FIFO, so a replay that opened it for reading would block.
        QTest::newRow("a FIFO as log: refused, never waited on") << QStringList{"CFG", "FIFO"} << 2 << "regular file";
        // The file has two lines, neither of them a frame.
        QTest::newRow("a log without frames") << QStringList{"CFG", "EMPTY"} << 2 << "none of the 2 lines";
        QTest::newRow("missing configuration") << QStringList{"CFG/nothing", "LOG"} << 2 << "not a folder";
        QTest::newRow("missing database") << QStringList{"CFG", "LOG", "--dbc", "CFG/none.dbc"} << 2 << "none.dbc";
        QTest::newRow("all well") << QStringList{"CFG", "LOG"} << 0 << "";
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString cfg = makeConfiguration(dir);
        QVERIFY(writeFile(dir.filePath("bus.log"), "(1.0) can0 010#01\n"));
        QVERIFY(writeFile(dir.filePath("empty.log"), "hello\nworld\n"));
        // The FIFO is created with mode 0600 before the run. mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        args.replaceInStrings("FIFO", dir.filePath("fifo"));
        // Placeholders are replaced wherever they occur, so "CFG/none.log" becomes the
        // configuration path followed by "/none.log".
        args.replaceInStrings("CFG", cfg).replaceInStrings("EMPTY", dir.filePath("empty.log")).replaceInStrings("LOG", dir.filePath("bus.log"));
        const CfxtoolRun r = cfxtool(QStringList{"replay"} + args);
        QTEST(r.exitCode, "exitCode");
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        // With --json standard output stays JSON on failure too.
        const CfxtoolRun j = cfxtool(QStringList{"replay"} + args + QStringList{"--json"});
        QTEST(j.exitCode, "exitCode");
        QVERIFY(!QJsonDocument::fromJson(j.out).isNull());
    }

    void refusedConfiguration()
    {
        QTemporaryDir dir;
        // A cut-off receive table and no variable table. The refusal (exit 2) must name the table.
        QVERIFY(writeFile(dir.filePath("cfg/CAN_Rec_Frames.xml"), "<Receive_Frames><row"));
        QVERIFY(writeFile(dir.filePath("bus.log"), "(1.0) can0 010#01\n"));
        const CfxtoolRun r = cfxtool({"replay", dir.filePath("cfg"), dir.filePath("bus.log")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("CAN_Rec_Frames.xml"), r.err.constData());
    }

    // An import replayed against its own database agrees; two positions swapped
    // by hand disagree on exactly the variables that hold them.
    void databaseComparison_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("little") << "little";
        QTest::newRow("big") << "big";
    }

    void databaseComparison()
    {
        QFETCH(QString, order);
        QTemporaryDir dir;
        const QString cfg = dir.filePath("cfg");
        QVERIFY(QDir().mkpath(cfg));
        const QString dbc = fixturePath("replay/engine.dbc");
        // The fixture database is imported in the chosen byte order, so the replay below decodes
        // both ways in the same order.
        QCOMPARE(cfxtool({"import-dbc", dbc, cfg, "--byte-order", order}).exitCode, 0);

        QByteArray log;
        // Forty rounds, each with one standard 0x100 frame and one extended 0x18FEF100 frame. The
        // bytes come from k and i, so frames differ from round to round, and char() wraps values
        // above 255.
        for (int k = 0; k < 40; ++k) {
            QByteArray engine;
            QByteArray ambient;
            for (int i = 0; i < 8; ++i) {
                engine.append(char(k * 37 + i * 11 + (k * i) % 7));
                ambient.append(char(k * 53 + i * 29 + 3));
            }
            log += "(" + QByteArray::number(1000 + k) + ".5) can0 100#" + engine.toHex() + "\n";
            log += "(" + QByteArray::number(1000 + k) + ".6) can0 18FEF100#" + ambient.toHex() + "\n";
        }
        log += "(1100.0) can0 100#0102\n"; // too short for most signals: compared where it can be read
        QVERIFY(writeFile(dir.filePath("bus.log"), log));

        // --dbc decodes each frame by the database too. Exit 0 means no decoded value disagreed.
        const CfxtoolRun agree = cfxtool({"replay", cfg, dir.filePath("bus.log"), "--dbc", dbc, "--byte-order", order, "--json"});
        QCOMPARE(agree.exitCode, 0);
        QCOMPARE(jsonOf(agree)["disagreements"].toArray(), QJsonArray());
        // 81 frames taken: 40 of each identifier plus the short one.
        QCOMPARE(jsonOf(agree)["taken"].toInt(), 81);

        // Frame bytes 2 and 3 of Engine trade places: Speed's high byte and Torque's high byte.
        const QString rows = cfg + "/CAN_Rec_Frames.xml";
        QByteArray file = readFile(rows);
        // Both values are read before either is written, so the second write uses the original
        // Byte2.
        const QByteArray byte2 = attribute(file, "COBID=\"0x100\"", "Byte2");
        const QByteArray byte3 = attribute(file, "COBID=\"0x100\"", "Byte3");
        file = withAttribute(file, "COBID=\"0x100\"", "Byte2", byte3);
        file = withAttribute(file, "COBID=\"0x100\"", "Byte3", byte2);
        QVERIFY(writeFile(rows, file));
        const CfxtoolRun disagree = cfxtool({"replay", cfg, dir.filePath("bus.log"), "--dbc", dbc, "--byte-order", order, "--json"});
        QCOMPARE(disagree.exitCode, 3);
        QStringList variables;
        for (const QJsonValue &d : jsonOf(disagree)["disagreements"].toArray()) {
            variables.append(d["variable"].toString());
            // Times count from the first frame, so a fault visible in every frame is reported at
            // 0.0.
            QCOMPARE(d["time"].toDouble(), 0.0); // the first frame already shows it
            QVERIFY(d["value"] != d["database"]);
        }
        // Only the two variables holding the swapped bytes may disagree, each listed once.
        QCOMPARE(variables, (QStringList{"Engine.Speed", "Engine.Torque"}));

        // The words say the same.
        const CfxtoolRun text = cfxtool({"replay", cfg, dir.filePath("bus.log"), "--dbc", dbc, "--byte-order", order});
        QCOMPARE(text.exitCode, 3);
        // Without --json, the same disagreements go to standard output as text, with the same exit
        // code 3.
        QVERIFY(text.out.contains("disagreements with the database:\n  Engine.Speed at 0.000000 s: "));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication.
QTEST_GUILESS_MAIN(TestCfxtoolReplay)
#include "test_cfxtool_replay.moc"
