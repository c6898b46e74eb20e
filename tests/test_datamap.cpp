// The data-array map and its integrity rules: rows taken as the compiler takes
// them, each rule at its boundary, the JSON and `cfxtool map`.

#include "CfxtoolRun.h"
#include "common/NumberRuns.h"
#include "compiler/ImageCompiler.h"
#include "datamap/DataMap.h"
#include "language/LanguageTable.h"
#include "model/ConfigurationCheck.h"
#include "TableRows.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace DataMap;

namespace {

// A configuration as the rows of its three table files.
struct Config
{
    // One list of row XML strings per table file. The rows are joined without separators inside
    // that table's root element.
    QStringList variables;
    QStringList receive;
    QStringList send;
};

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry Config and Issue values.
Q_DECLARE_METATYPE(Config)
Q_DECLARE_METATYPE(DataMap::Issue)

namespace {

QByteArray opcUaXml(const QStringList &rows)
{
    return "<OPC_UA_Server><OPC_UA_Server_Variables>" + rows.join(QString()).toUtf8()
           + "</OPC_UA_Server_Variables></OPC_UA_Server>";
}
QByteArray framesXml(const char *root, const QStringList &rows)
{
    return QByteArray("<") + root + ">" + rows.join(QString()).toUtf8() + "</" + root + ">";
}

// A variable row; `access` "RO" for Read Only.
QString var(const QString &position, const QString &length, const char *access = "Read/Write",
            const char *enable = "Y")
{
    // An access of "RO" becomes "Read Only"; any other access is written as given. Every variable
    // row built here has Type String.
    return QStringLiteral("<row Enable=\"%1\" Type=\"String\" Position=\"%2\" Length=\"%3\" ReadWrite=\"%4\"/>")
        .arg(QLatin1String(enable), position, length,
             QLatin1String(qstrcmp(access, "RO") == 0 ? "Read Only" : access));
}

// A frame row with Dim and its bytes from Byte1 on; each row its own COB-ID.
QString frame(const QString &dim, const QStringList &bytes, const char *enable = "Y")
{
    // The counter persists across every call in the test process. Each frame row therefore gets a
    // COB-ID no other built row has, and duplicate-frame never fires for rows made by frame().
    // Building the same Config twice also yields different COB-IDs.
    static int cobId = 0;
    QString row = QStringLiteral("<row Enable=\"%1\" COBID=\"%2\" Dim=\"%3\"").arg(QLatin1String(enable)).arg(++cobId).arg(dim);
    // The first element of bytes becomes Byte1, the second Byte2, and so on. Dim is written
    // separately and decides how many of them count.
    for (int k = 0; k < bytes.size(); ++k)
        row += QStringLiteral(" Byte%1=\"%2\"").arg(k + 1).arg(bytes[k]);
    return row + QStringLiteral("/>");
}

// The caller holds the parsed documents, so they are not destroyed when rowsOf returns; rowsOf
// passes their addresses to takeMapRows.
struct Parsed
{
    pugi::xml_document opcUa, receive, send;
};

TakenRows rowsOf(const Config &c, Parsed &docs)
{
    parseXml(opcUaXml(c.variables), docs.opcUa);
    parseXml(framesXml("Receive_Frames", c.receive), docs.receive);
    parseXml(framesXml("Transmit_Frames", c.send), docs.send);
    return takeMapRows(&docs.opcUa, &docs.receive, &docs.send);
}

QString rowsText(const char *tag, const QList<int> &rows)
{
    // An empty list yields no text, so a table with no rows in the issue leaves out its tag. For
    // example, tag "r" with rows {1, 2} gives " r1,2".
    if (rows.isEmpty())
        return {};
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r);
    return QStringLiteral(" %1%2").arg(QLatin1String(tag), numbers.join(u','));
}

// "kind o1,2 r3 s4 p10-13": what a rule found, in a line a table can hold.
QString describe(const Issue &i)
{
    // " p" is always added, even with no positions, which gives "duplicate-frame r1,2 p".
    // numberRuns writes three or more consecutive positions as a range and shorter runs one by
    // one: {1997, 1998, 1999} gives "1997-1999", and {12, 13} gives "12, 13".
    return kindName(i.kind) + rowsText("o", i.opcuaRows) + rowsText("r", i.receiveRows) + rowsText("s", i.sendRows)
           + QStringLiteral(" p") + numberRuns(i.positions);
}

QStringList describeAll(const QList<Issue> &issues)
{
    QStringList out;
    for (const Issue &i : issues)
        out << describe(i);
    return out;
}

void writeConfig(const QString &dir, const Config &c)
{
    // Writes only the three table files and no ParGen.xml. A failed QVERIFY here returns from this
    // helper, and the failure is still recorded for the running test.
    QVERIFY(writeFile(dir + "/OPC_UA_Server.xml", opcUaXml(c.variables)));
    QVERIFY(writeFile(dir + "/CAN_Rec_Frames.xml", framesXml("Receive_Frames", c.receive)));
    QVERIFY(writeFile(dir + "/CAN_Send_Frames.xml", framesXml("Transmit_Frames", c.send)));
}

} // namespace

class TestDataMap : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        // Each row pairs a configuration with its described issues, in the order checkIntegrity
        // reports them.
        QTest::addColumn<Config>("config");
        QTest::addColumn<QStringList>("issues");
        using L = QStringList;

        // variable-past-end, at the end of the array
        QTest::newRow("variable ending at 1999 passes") << Config{{var("1996", "4")}, {}, {}} << L{};
        // The second variable covers 1997 to 2000, so 2000 is past the end. It also shares 1997 to
        // 1999 with the first variable. The past-end issue is listed before the overlap.
        QTest::newRow("variable ending at 2000 fails")
            << Config{{var("1996", "4"), var("1997", "4")}, {}, {}}
            << L{"variable-past-end o2 p1997", "variable-overlap o1,2 p1997-1999"};
        QTest::newRow("disabled variable past the end") << Config{{var("1999", "8", "Read/Write", "N")}, {}, {}} << L{};
        // Only the exact text "Y" enables a variable, so "N" and "y" both leave it out.
        QTest::newRow("Enable must be exactly Y") << Config{{var("1999", "8", "Read/Write", "y")}, {}, {}} << L{};
        // A non-numeric length counts as 1, so the variable covers only 1999 and fits. The same
        // variable at 2000 does not.
        QTest::newRow("length not a number is 1") << Config{{var("1999", "four")}, {}, {}} << L{};
        QTest::newRow("length not a number at 2000") << Config{{var("2000", "four")}, {}, {}}
                                                     << L{"variable-past-end o1 p2000"};
        // With Length missing the variable covers nothing, so even position 2000 is not past the
        // end.
        QTest::newRow("missing length is 0")
            << Config{{"<row Enable=\"Y\" Type=\"Byte\" Position=\"2000\" ReadWrite=\"Read/Write\"/>"}, {}, {}} << L{};
        // Position -1 is taken as the 16-bit value 65535.
        QTest::newRow("negative position wraps as written")
            << Config{{var("-1", "1")}, {}, {}} << L{"variable-past-end o1 p65535"};
        // Row numbers count disabled rows but not comments, so the 1999 variable is o2.
        QTest::newRow("rows count disabled rows and skip comments")
            << Config{{var("0", "1", "Read/Write", "N"), "<!-- note -->", var("1999", "2")}, {}, {}}
            << L{"variable-past-end o2 p1999"};

        // receive-overlap
        QTest::newRow("two frames write one byte")
            << Config{{}, {frame("2", {"10", "11"}), frame("1", {"11"})}, {}} << L{"receive-overlap r1,2 p11"};
        // One frame writing one position through two of its bytes is an overlap of that row alone.
        QTest::newRow("one frame writes one byte twice") << Config{{}, {frame("8", {"5", "5"})}, {}}
                                                         << L{"receive-overlap r1 p5"};
        // Dim 1 counts only Byte1, so the second "10" writes nothing.
        QTest::newRow("bytes past Dim write nothing")
            << Config{{}, {frame("1", {"10", "10"}), frame("1", {"11"})}, {}} << L{};
        // With no Dim, all eight bytes count, so Byte1 and Byte8 both write 3. A frame row without
        // Enable still counts.
        QTest::newRow("missing Dim is 8") << Config{{}, {"<row COBID=\"1\" Byte1=\"3\" Byte8=\"3\"/>"}, {}}
                                          << L{"receive-overlap r1 p3"};
        QTest::newRow("None and text write nothing")
            << Config{{}, {frame("3", {"None", "x", "7"}), frame("3", {"None", "x", "8"})}, {}} << L{};
        QTest::newRow("disabled frame writes nothing")
            << Config{{}, {frame("1", {"9"}), frame("1", {"9"}, "N")}, {}} << L{};
        // Both frames write 1999 and 2000, but only 1999 is in the map.
        QTest::newRow("overlap at 1999 counts, at 2000 not")
            << Config{{}, {frame("2", {"1999", "2000"}), frame("2", {"1999", "2000"})}, {}}
            << L{"receive-overlap r1,2 p1999"};
        // Issues are grouped by the set of rows involved. Rows 1 and 2 share 1 to 3, and rows 1
        // and 3 share 9, which gives two issues.
        QTest::newRow("runs grouped by rows")
            << Config{{}, {frame("4", {"1", "2", "3", "9"}), frame("3", {"1", "2", "3"}), frame("1", {"9"})}, {}}
            << L{"receive-overlap r1,2 p1-3", "receive-overlap r1,3 p9"};

        // variable-overlap
        QTest::newRow("adjacent variables") << Config{{var("10", "4"), var("14", "2")}, {}, {}} << L{};
        // 10 to 13 and 13 to 14 share only 13.
        QTest::newRow("one shared position") << Config{{var("10", "4"), var("13", "2")}, {}, {}}
                                             << L{"variable-overlap o1,2 p13"};
        // Each pair is reported on its own. The variables cover 0-2, 1-3 and 2, so pair 1-2 shares
        // 1 and 2, pair 1-3 shares 2, and pair 2-3 shares 2.
        QTest::newRow("three variables, three pairs")
            << Config{{var("0", "3"), var("1", "3"), var("2", "1")}, {}, {}}
            << L{"variable-overlap o1,2 p1, 2", "variable-overlap o1,3 p2", "variable-overlap o2,3 p2"};
        QTest::newRow("disabled variable shares nothing")
            << Config{{var("0", "3"), var("0", "3", "Read/Write", "N")}, {}, {}} << L{};

        // variable-unwritten
        QTest::newRow("read only variable partly written")
            << Config{{var("10", "4", "RO")}, {frame("2", {"10", "11"})}, {}} << L{"variable-unwritten o1 p12, 13"};
        // The frame writes both positions; the order of its bytes does not matter.
        QTest::newRow("read only variable fully written")
            << Config{{var("10", "2", "RO")}, {frame("2", {"11", "10"})}, {}} << L{};
        QTest::newRow("read/write variable needs no writer") << Config{{var("10", "2", "Read/Write")}, {}, {}} << L{};
        // Only 1998 and 1999 lie in the array, so those are the unwritten positions. The past-end
        // issue names the variable's first position.
        QTest::newRow("read only past the end: only the array part")
            << Config{{var("1998", "4", "RO")}, {}, {}}
            << L{"variable-past-end o1 p1998", "variable-unwritten o1 p1998, 1999"};

        // send-unwritten
        QTest::newRow("send reads nothing written") << Config{{}, {}, {frame("3", {"20", "None", "21"})}}
                                                    << L{"send-unwritten s1 p20, 21"};
        QTest::newRow("send reads a received byte") << Config{{}, {frame("1", {"20"})}, {frame("1", {"20"})}} << L{};
        QTest::newRow("send reads a read/write variable") << Config{{var("20", "1", "Read/Write")}, {}, {frame("1", {"20"})}}
                                                          << L{};
        // A Read Only variable is not a source for a send, so both the variable and the send are
        // reported.
        QTest::newRow("read only variable does not feed a send")
            << Config{{var("20", "1", "RO")}, {}, {frame("1", {"20"})}}
            << L{"variable-unwritten o1 p20", "send-unwritten s1 p20"};
        QTest::newRow("send byte at 2000 is not in the map") << Config{{}, {}, {frame("1", {"2000"})}} << L{};

        // duplicate-frame: same COB-ID and Type in enabled rows of one table
        const QString rx = QStringLiteral("<row COBID=\"%1\" CAN_Type=\"%2\" Dim=\"1\" Byte1=\"%3\"%4/>");
        const QString a = QStringLiteral("2.0A (11 bits)"), b = QStringLiteral("2.0B (29 bits)");
        // 0x181 and 385 are the same number, so hex and decimal COB-IDs count as equal.
        QTest::newRow("same COB-ID and Type")
            << Config{{}, {rx.arg("0x181", a, "1", ""), rx.arg("385", a, "2", "")}, {}}
            << L{"duplicate-frame r1,2 p1, 2"};
        QTest::newRow("same COB-ID, other Type") << Config{{}, {rx.arg("385", a, "1", ""), rx.arg("385", b, "2", "")}, {}}
                                                 << L{};
        QTest::newRow("COB-IDs one apart") << Config{{}, {rx.arg("385", a, "1", ""), rx.arg("386", a, "2", "")}, {}}
                                           << L{};
        QTest::newRow("disabled duplicate")
            << Config{{}, {rx.arg("385", a, "1", ""), rx.arg("385", a, "2", " Enable=\"N\"")}, {}} << L{};
        // Duplicates are sought within one table only. The receive and send tables repeat each
        // other's COB-IDs without an issue, and var 1..2 feeds the send reads.
        QTest::newRow("one table only")
            << Config{{var("1", "2")}, {rx.arg("385", a, "1", ""), rx.arg("386", a, "2", "")},
                      {rx.arg("385", a, "1", ""), rx.arg("386", a, "2", "")}}
            << L{};
        // Send rows 1, 3 and 4 share COB-ID 7 and Type; row 2 has 8. Positions list what the
        // duplicates map inside the array: 1 and 2, while row 4's 2000 is left out.
        QTest::newRow("send rows, three of one")
            << Config{{var("1", "2")}, {}, {rx.arg("7", b, "1", ""), rx.arg("8", b, "1", ""), rx.arg("7", b, "2", ""),
                                            rx.arg("7", b, "2000", "")}}
            << L{"duplicate-frame s1,3,4 p1, 2"};
        // "None" and 2000 map nothing, so the issue has no positions.
        QTest::newRow("duplicates mapping nothing") << Config{{}, {rx.arg("9", a, "None", ""), rx.arg("9", a, "2000", "")}, {}}
                                                    << L{"duplicate-frame r1,2 p"};
    }

    void rules()
    {
        QFETCH(Config, config);
        QFETCH(QStringList, issues);
        Parsed docs;
        const TakenRows rows = rowsOf(config, docs);
        // The map is built from the same taken rows the check receives.
        const QList<Issue> found = checkIntegrity(rows, buildDataMap(rows));
        QCOMPARE(describeAll(found), issues);

        // The compiler refuses exactly what the map calls an error.
        ConfigurationTexts texts;
        texts.opcUaServer = opcUaXml(config.variables);
        texts.canRecFrames = framesXml("Receive_Frames", config.receive);
        texts.canSendFrames = framesXml("Transmit_Frames", config.send);
        const CompiledImages compiled = compileTexts(texts);
        // The compile must refuse exactly when some issue has error severity.
        QCOMPARE(compiled.ok, !hasError(found));
        if (!compiled.ok) {
            // Assumes the first issue of a refused configuration names an OPC UA row; the message
            // must cite that row number.
            QVERIFY2(compiled.message.contains(QStringLiteral("row %1 ").arg(found.first().opcuaRows.first())),
                     qPrintable(compiled.message));
        }
    }

    // The users of known positions, with rows counted as the table windows count them.
    void mapOfKnownConfiguration()
    {
        // Variable row 2 is disabled but still counted, so the 102 variable is row 3. Receive row
        // 1 writes 100 and 101, and receive row 2's Byte3 writes 101. The send's Byte1 reads 102
        // and its Byte3 reads 100.
        const Config c{{var("100", "4", "RO"), var("0", "9", "Read/Write", "N"), var("102", "1")},
                       {frame("2", {"100", "101"}), frame("8", {"None", "None", "101"})},
                       {frame("3", {"102", "None", "100"})}};
        Parsed docs;
        const Map map = buildDataMap(rowsOf(c, docs));

        const PositionUse &p100 = map.at(100);
        // FrameByte pairs are row, then byte number, both counted from 1.
        QCOMPARE(p100.writers, (QList<FrameByte>{{1, 1}}));
        QCOMPARE(p100.readers, (QList<FrameByte>{{1, 3}}));
        QCOMPARE(p100.variables, QList<int>{1});
        const PositionUse &p101 = map.at(101);
        QCOMPARE(p101.writers, (QList<FrameByte>{{1, 2}, {2, 3}}));
        QCOMPARE(map.at(102).variables, (QList<int>{1, 3}));
        QCOMPARE(map.at(102).readers, (QList<FrameByte>{{1, 1}}));
        QVERIFY(map.at(103).writers.isEmpty());
        QCOMPARE(map.at(103).variables, QList<int>{1});

        // 100..103 only; the disabled variable covers nothing.
        QCOMPARE(map.touched, (std::vector<int>{100, 101, 102, 103}));
        // at() also accepts positions outside 0 to 1999, such as -1 and 5000, and gives an unused
        // entry for them.
        QVERIFY(!map.at(104).used() && !map.at(-1).used() && !map.at(5000).used());
    }

    void issueTexts()
    {
        // Fields in order: kind, OPC UA rows, receive rows, send rows, positions. Positions 10,
        // 11, 12 and 20 read as "10-12, 20".
        Issue i{Kind::ReceiveOverlap, {}, {2, 5}, {}, {10, 11, 12, 20}};
        QCOMPARE(issueLines({i}, english()),
                 QStringList{"receive-overlap: Positions 10-12, 20 are written by more than one receive frame byte "
                             "(rows 2, 5)"});
        Issue past{Kind::VariablePastEnd, {7}, {}, {}, {1998}};
        QCOMPARE(issueText(past, english()),
                 QStringLiteral("OPC UA variable row 7 at position 1998 runs past the end of the 2000-byte data array"));
    }

    void json()
    {
        // The variable at 1999 runs past the end, an error covering only 1999. Both receive rows
        // write 5, a warning. The send reads 5 and 6, and nothing writes 6.
        const Config c{{var("1999", "2")}, {frame("1", {"5"}), frame("1", {"5"})}, {frame("2", {"5", "6"})}};
        Parsed docs;
        const TakenRows rows = rowsOf(c, docs);
        const Map map = buildDataMap(rows);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(mapJson(map, checkIntegrity(rows, map)), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);

        const QJsonArray positions = doc.object().value("positions").toArray();
        // Listed in ascending order, so index 0 is 5 and index 2 is 1999.
        QCOMPARE(positions.size(), 3); // 5, 6, 1999: only used positions
        const QJsonObject p5 = positions[0].toObject();
        QCOMPARE(p5.value("position").toInt(), 5);
        QCOMPARE(p5.value("writers").toArray(),
                 (QJsonArray{QJsonObject{{"row", 1}, {"byte", 1}}, QJsonObject{{"row", 2}, {"byte", 1}}}));
        QCOMPARE(p5.value("readers").toArray(), (QJsonArray{QJsonObject{{"row", 1}, {"byte", 1}}}));
        QCOMPARE(p5.value("variables").toArray(), QJsonArray{});
        QCOMPARE(positions[2].toObject().value("variables").toArray(), QJsonArray{1});

        const QJsonArray issues = doc.object().value("issues").toArray();
        QCOMPARE(issues.size(), 3);
        const QJsonObject first = issues[0].toObject();
        QCOMPARE(first.value("kind").toString(), QStringLiteral("variable-past-end"));
        QCOMPARE(first.value("severity").toString(), QStringLiteral("error"));
        // The rows object always carries all three tables, each as an empty array when that table
        // has no rows.
        QCOMPARE(first.value("rows").toObject(),
                 (QJsonObject{{"opcua", QJsonArray{1}}, {"receive", QJsonArray{}}, {"send", QJsonArray{}}}));
        QCOMPARE(first.value("positions").toArray(), QJsonArray{1999});
        QCOMPARE(issues[1].toObject().value("severity").toString(), QStringLiteral("warning"));
        QCOMPARE(issues[2].toObject().value("kind").toString(), QStringLiteral("send-unwritten"));
        QCOMPARE(issues[2].toObject().value("positions").toArray(), QJsonArray{6});
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not well-formed") << "CAN_Rec_Frames.xml" << QByteArray("<Receive_Frames><row");
        QTest::newRow("no variable list") << "OPC_UA_Server.xml" << QByteArray("<OPC_UA_Server/>");
    }

    void unreadableFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // Starts from a valid configuration, then overwrites the one file under test.
        writeConfig(dir.path(), Config{{var("1", "1")}, {frame("1", {"1"})}, {}});
        QVERIFY(writeFile(dir.filePath(file), bytes));
        const MapFiles files = loadMapFiles(dir.path());
        QVERIFY(files.failure);
        // The failure starts with the file name and ": " and continues with a non-empty reason.
        QVERIFY2(files.failure->startsWith(file + ": ") && files.failure->size() > file.size() + 2,
                 qPrintable(*files.failure));

        const CfxtoolRun run = cfxtool({"map", dir.path()});
        QCOMPARE(run.exitCode, 2);
        // cfxtool exits 2 and prints exactly that failure.
        QCOMPARE(QString::fromUtf8(run.out), *files.failure + "\n");
    }

    void missingFilesGiveAnEmptyMap()
    {
        QTemporaryDir dir;
        // Missing table files are not a failure; they give no rows and no issues.
        const Analysis a = analyseFolder(dir.path());
        QVERIFY(!a.failure);
        QVERIFY(a.issues.isEmpty());
        const CfxtoolRun run = cfxtool({"map", dir.path(), "--json"});
        QCOMPARE(run.exitCode, 0);
        // Compact JSON with the "issues" key before "positions".
        QCOMPARE(run.out, QByteArray("{\"issues\":[],\"positions\":[]}\n"));
    }

    void cfxtoolMap_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        // A clean map exits 0 and prints nothing. A warning alone prints its line and still exits
        // 0.
        QTest::newRow("clean") << Config{{var("0", "2")}, {frame("2", {"0", "1"})}, {frame("1", {"1"})}} << 0
                               << QByteArray();
        QTest::newRow("warning only") << Config{{}, {}, {frame("1", {"7"})}} << 0
                                      << QByteArray("send-unwritten: Send frame row 1 reads position 7, which no "
                                                    "receive frame writes and no Read/Write variable covers\n");
        // An error the compile refuses too: its reason follows, %1 the folder.
        QTest::newRow("error") << Config{{var("1995", "8")}, {}, {}} << 1
                               << QByteArray("variable-past-end: OPC UA variable row 1 at position 1995 runs past "
                                             "the end of the 2000-byte data array\n"
                                             "compile-refused: %1/OPC_UA_Server.xml: the variable of row 1 at position "
                                             "1995 with length 8 runs past the end of the 2000-byte data array.\n");
    }

    void cfxtoolMap()
    {
        QFETCH(Config, config);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QTemporaryDir dir;
        writeConfig(dir.path(), config);
        const CfxtoolRun run = cfxtool({"map", dir.path()});
        QCOMPARE(run.exitCode, exitCode);
        // %1 is filled with the folder in native separators, matching how the refusal names the
        // file.
        QCOMPARE(run.out, QString::fromUtf8(out).arg(QDir::toNativeSeparators(dir.path())).toUtf8());
        // --json comes before the folder here and after it elsewhere; both orders are accepted.
        const CfxtoolRun json = cfxtool({"map", "--json", dir.path()});
        QCOMPARE(json.exitCode, exitCode);
        QVERIFY(QJsonDocument::fromJson(json.out).isObject());
    }

    void cfxtoolMapUsage()
    {
        // Usage errors exit 2: no folder, a folder that does not exist, or two folders.
        QCOMPARE(cfxtool({"map"}).exitCode, 2);
        QCOMPARE(cfxtool({"map", "/nonexistent/folder"}).exitCode, 2);
        QCOMPARE(cfxtool({"map", "a", "b"}).exitCode, 2);
    }

    // One reading of every file: a declaration, comments, processing
    // instructions or a doctype before the root change nothing of what the
    // compile, the map, the check and the update gate make of it.
    void prefixedFilesReadAsWritten_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("prefix");
        const std::pair<const char *, QByteArray> prefixes[] = {
            {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
            {"comment", "<!-- exported -->"},
            {"all of them", "<?xml version=\"1.0\"?>\n<!--a--><?style b?>\n<!DOCTYPE x>\n"},
        };
        // Four files times three prefixes gives twelve rows.
        for (const char *file : {"ParGen.xml", "OPC_UA_Server.xml", "CAN_Rec_Frames.xml", "CAN_Send_Frames.xml"}) {
            for (const auto &[name, prefix] : prefixes)
                QTest::newRow((QByteArray(file) + ", " + name).constData()) << QString::fromLatin1(file) << prefix;
        }
    }

    void prefixedFilesReadAsWritten()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, prefix);
        QTemporaryDir plain;
        QTemporaryDir prefixed;
        // One configuration, copied: the rows' COB-IDs are numbered as they are made.
        writeConfig(plain.path(), Config{{var("10", "4")}, {frame("4", {"10", "11", "12", "13"})}, {frame("2", {"10", "11"})}});
        // ParGen.xml is written after writeConfig because writeConfig writes only the table files.
        QVERIFY(writeFile(plain.filePath("ParGen.xml"), "<Par_Gen><OPC_UA_Server_IP4>77</OPC_UA_Server_IP4>"
                                                       "<CAN_BAUDRATE>3</CAN_BAUDRATE><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>"));
        for (const char *name : {"ParGen.xml", "OPC_UA_Server.xml", "CAN_Rec_Frames.xml", "CAN_Send_Frames.xml"})
            QVERIFY(writeFile(prefixed.filePath(name), readFile(plain.filePath(name))));
        // Only the file under test gets the prefix; the other three stay byte-for-byte copies.
        QVERIFY(writeFile(prefixed.filePath(file), prefix + readFile(prefixed.filePath(file))));

        const CompiledImages expected = compileFolder(plain.path());
        const CompiledImages compiled = compileFolder(prefixed.path());
        QVERIFY2(expected.ok && compiled.ok, qPrintable(expected.message + compiled.message));
        // Both banks must match byte for byte.
        QCOMPARE(compiled.bank1, expected.bank1);
        QCOMPARE(compiled.bank2, expected.bank2);

        const Analysis a = analyseFolder(prefixed.path());
        QVERIFY(!a.failure && !a.refusal);
        // Non-empty tables show that the prefix did not make a file read as empty, which would
        // otherwise let the JSON comparison pass trivially.
        QVERIFY(!a.rows.variables.isEmpty() && !a.rows.receive.isEmpty() && !a.rows.send.isEmpty());
        const Analysis b = analyseFolder(plain.path());
        QCOMPARE(mapJson(a.map, a.issues), mapJson(b.map, b.issues));

        LanguageTable texts;
        // Resets the table before use.
        texts.reset();
        QCOMPARE(checkConfigurationFolder(prefixed.path(), texts), QStringList());
        QCOMPARE(firstConfigurationFailure(prefixed.path(), texts), std::nullopt);
        const CfxtoolRun run = cfxtool({"map", prefixed.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, cfxtool({"map", plain.path()}).out);
    }

    // The map agrees with the compile: what the compile refuses is an error of
    // the map, with the compile's reason, though every table file reads.
    void compileRefusalsAreMapErrors_data()
    {
        QTest::addColumn<QString>("file");
        // An empty content means the file is replaced by a folder of the same name.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("OPC UA root of another name")
            << "OPC_UA_Server.xml"
            << QByteArray("<Server><OPC_UA_Server_Variables><row Type=\"Byte\" Position=\"1\" Length=\"1\"/>"
                          "</OPC_UA_Server_Variables></Server>");
        QTest::newRow("ParGen not XML") << "ParGen.xml" << QByteArray("<Par_Gen><CAN_BAUDRATE>3</Par_Gen>");
        QTest::newRow("ParGen a folder") << "ParGen.xml" << QByteArray();
        QByteArray frames = "<Receive_Frames>";
        // Each of the 1025 rows maps nothing, so only their count can make the compile refuse.
        for (int i = 0; i < 1025; ++i)
            frames += "<row COBID=\"1\" Dim=\"1\" Byte1=\"None\"/>";
        QTest::newRow("more frames than the device holds") << "CAN_Rec_Frames.xml" << frames + "</Receive_Frames>";
        // A Double at 1995 with length 8 covers 1995 to 2002.
        QTest::newRow("variable past the end")
            << "OPC_UA_Server.xml"
            << QByteArray("<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Double\" Position=\"1995\" Length=\"8\"/>"
                          "</OPC_UA_Server_Variables></OPC_UA_Server>");
    }

    void compileRefusalsAreMapErrors()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeConfig(dir.path(), Config{{var("1", "1")}, {frame("1", {"1"})}, {}});
        // ParGen holds only NTP_Poll_Time, so the base configuration reads and the changed file is
        // what the compile refuses.
        QVERIFY(writeFile(dir.filePath("ParGen.xml"), "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>"));
        if (content.isEmpty()) {
            QVERIFY(QFile::remove(dir.filePath(file)));
            QVERIFY(QDir().mkdir(dir.filePath(file)));
        } else {
            QVERIFY(writeFile(dir.filePath(file), content));
        }
        const CompiledImages compiled = compileFolder(dir.path());
        QVERIFY(!compiled.ok && !compiled.message.isEmpty());

        const Analysis a = analyseFolder(dir.path());
        // Every file still reads, so the analysis has no failure. The compile's refusal is carried
        // as an error instead.
        QVERIFY2(!a.failure, qPrintable(a.failure.value_or(QString())));
        QCOMPARE(a.refusal, std::optional<QString>(compiled.message));
        QVERIFY(a.hasError());

        const CfxtoolRun run = cfxtool({"map", dir.path()});
        QCOMPARE(run.exitCode, 1);
        // The text output ends with the refusal line, and the JSON output carries it under
        // "refused".
        QVERIFY2(run.out.endsWith("compile-refused: " + compiled.message.toUtf8() + "\n"), run.out.constData());
        const CfxtoolRun json = cfxtool({"map", "--json", dir.path()});
        QCOMPARE(json.exitCode, 1);
        QCOMPARE(QJsonDocument::fromJson(json.out).object().value("refused").toString(), compiled.message);
    }

    // One position reads in the singular, several in the plural; so do the
    // rows of an overlap; a duplicate names its rows and COB-ID.
    void issueTextsByCount_data()
    {
        QTest::addColumn<Issue>("issue");
        QTest::addColumn<QString>("line");
        // Two OPC UA rows read "rows 1 and 2", while receive rows read as a list "rows 1, 2". A
        // single receive row is named as "row 4".
        QTest::newRow("one shared position")
            << Issue{Kind::VariableOverlap, {1, 2}, {}, {}, {13}}
            << "variable-overlap: OPC UA variables of rows 1 and 2 share position 13";
        QTest::newRow("two shared positions")
            << Issue{Kind::VariableOverlap, {1, 2}, {}, {}, {13, 14}}
            << "variable-overlap: OPC UA variables of rows 1 and 2 share positions 13, 14";
        QTest::newRow("one overlap position")
            << Issue{Kind::ReceiveOverlap, {}, {1, 2}, {}, {5}}
            << "receive-overlap: Position 5 is written by more than one receive frame byte (rows 1, 2)";
        QTest::newRow("one frame, one position twice")
            << Issue{Kind::ReceiveOverlap, {}, {4}, {}, {5}}
            << "receive-overlap: Position 5 is written by more than one byte of receive frame row 4";
        QTest::newRow("one frame, two positions twice")
            << Issue{Kind::ReceiveOverlap, {}, {4}, {}, {5, 6}}
            << "receive-overlap: Positions 5, 6 are written by more than one byte of receive frame row 4";
        QTest::newRow("one unwritten position")
            << Issue{Kind::VariableUnwritten, {3}, {}, {}, {20}}
            << "variable-unwritten: Read Only OPC UA variable row 3 covers position 20, which no receive frame writes";
        QTest::newRow("duplicate receive frames")
            << Issue{Kind::DuplicateFrame, {}, {2, 4}, {}, {}, "0x181"}
            << "duplicate-frame: Receive frame rows 2, 4 have the same COB-ID 0x181 and Type";
        QTest::newRow("duplicate send frames")
            << Issue{Kind::DuplicateFrame, {}, {}, {1, 2, 3}, {}, "7"}
            << "duplicate-frame: Send frame rows 1-3 have the same COB-ID 7 and Type";
    }

    void issueTextsByCount()
    {
        QFETCH(Issue, issue);
        QFETCH(QString, line);
        QCOMPARE(issueLines({issue}, english()), QStringList{line});
    }

    // Scripts keep the stable kind names; a user reads the kind in the chosen language.
    void kindLabelsInTheChosenLanguage()
    {
        LanguageTable italian;
        italian.reset();
        // Each "KEY = text" line replaces one text of the reset table.
        italian.applyText(QStringLiteral("STR3857 = Frame duplicato\nSTR3850 = Righe %1 con COB-ID %2\n"));
        const Issue issue{Kind::DuplicateFrame, {}, {1, 2}, {}, {}, "9"};
        // Labels take the translated kind. issueLines keeps the stable name "duplicate-frame" but
        // uses the translated sentence.
        QCOMPARE(issueLabelLines({issue}, italian), QStringList{"Frame duplicato: Righe 1, 2 con COB-ID 9"});
        QCOMPARE(issueLines({issue}, italian), QStringList{"duplicate-frame: Righe 1, 2 con COB-ID 9"});
    }
};

// No widgets are created, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDataMap)
#include "test_datamap.moc"
