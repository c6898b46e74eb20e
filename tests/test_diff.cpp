// The semantic diff: pairs of configurations with their exact change lists,
// as folders, folder against images and images against images, and
// cfxtool diff as a whole process (output, JSON, exit codes).

#include "compiler/ImageCompiler.h"
#include "diff/ConfigurationDiff.h"
#include "CfxtoolRun.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The four files of one configuration; a missing table is an empty file of its kind.
struct Files
{
    // Baud code 6 is shown as 250 kbit/s by the diff and code 7 as 500 kbit/s.
    QByteArray parGen = "<Par_Gen><CAN_BAUDRATE>6</CAN_BAUDRATE></Par_Gen>";
    QByteArray receive;  // rows only
    QByteArray send;     // rows only
    QByteArray variables; // rows only
};

// Which sides are compiled first: neither, only the right side, or both.
enum class Sides { Folders, FolderAgainstImages, Images };

// Each table is wrapped in its root element, so empty rows give an empty table; && stops at the
// first failed write.
bool writeConfiguration(const QString &folder, const Files &f)
{
    return writeFile(folder + QStringLiteral("/ParGen.xml"), f.parGen)
           && writeFile(folder + QStringLiteral("/CAN_Rec_Frames.xml"), "<Receive_Frames>" + f.receive + "</Receive_Frames>")
           && writeFile(folder + QStringLiteral("/CAN_Send_Frames.xml"), "<Transmit_Frames>" + f.send + "</Transmit_Frames>")
           && writeFile(folder + QStringLiteral("/OPC_UA_Server.xml"),
                        "<OPC_UA_Server><OPC_UA_Server_Variables>" + f.variables + "</OPC_UA_Server_Variables></OPC_UA_Server>");
}

// Compiles `folder` in memory and writes its images into `images`.
bool writeImages(const QString &folder, const QString &images)
{
    // Nothing is written when compilation fails.
    const CompiledImages c = compileFolder(folder);
    return c.ok && writeFile(images + QStringLiteral("/bank1.bin"), c.bank1) && writeFile(images + QStringLiteral("/bank2.bin"), c.bank2);
}

// One enabled 11-bit receive row with defaults Dim 2, TimeOut 0, bytes 10 11, Mnemonic m; `more`
// is appended after the defaults, so it can only add attributes, not override them.
QByteArray rx(const char *cobId, const char *more = "", const char *enable = "Y")
{
    return QByteArray("<row Enable=\"") + enable + "\" COBID=\"" + cobId + "\" CAN_Type=\"2.0A (11 bits)\" Dim=\"2\" TimeOut=\"0\" "
           "Byte1=\"10\" Byte2=\"11\" Mnemonic=\"m\" " + more + "/>";
}

// One enabled send row with defaults Dim 1, timer every 100, Byte1 20.
QByteArray tx(const char *cobId, const char *more = "")
{
    return QByteArray("<row Enable=\"Y\" COBID=\"") + cobId + "\" CAN_Type=\"2.0A (11 bits)\" Dim=\"1\" OnChange=\"N\" OnCMD=\"N\" "
           "OnTimer=\"Y\" Time=\"100\" Byte1=\"20\" " + more + "/>";
}

// One variable row with defaults Float, position 12, length 4, Read Only.
QByteArray var(const char *name, const char *more = "", const char *enable = "Y")
{
    return QByteArray("<row Enable=\"") + enable + "\" Type=\"Float\" Position=\"12\" Length=\"4\" Name=\"" + name
           + "\" ReadWrite=\"Read Only\" " + more + "/>";
}

// pugixml keeps the first of two equal attributes, so a case overrides a default by writing it first.
QByteArray rxWith(const char *cobId, const char *first) { return rx(cobId, "").replace("<row ", QByteArray("<row ") + first + ' '); }
// Puts the overriding attributes first, as rxWith does, so they win over tx's defaults.
QByteArray txWith(const char *cobId, const char *first) { return tx(cobId).replace("<row ", QByteArray("<row ") + first + ' '); }
QByteArray varWith(const char *name, const char *first) { return var(name).replace("<row ", QByteArray("<row ") + first + ' '); }

// Keeps the diff's order, so an expected list fixes the order of changes too.
QStringList linesOf(const QList<ConfigurationChange> &changes)
{
    QStringList lines;
    for (const ConfigurationChange &c : changes)
        lines << changeLine(c);
    return lines;
}

} // namespace

// Registered so Files and Sides can be QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Sides)

class TestDiff : public QObject
{
    Q_OBJECT

private slots:
    void changes_data()
    {
        QTest::addColumn<Files>("from");
        QTest::addColumn<Files>("to");
        QTest::addColumn<Sides>("sides");
        QTest::addColumn<QStringList>("expected");

        // Base: receive 0x181 and 0x182, send 0x201, variables Speed at position 12 and Load at
        // position 20.
        Files base;
        base.receive = rx("0x181") + rx("0x182");
        base.send = tx("0x201");
        base.variables = var("Speed") + var("Load", "", "Y").replace("Position=\"12\"", "Position=\"20\"");

        // Each way of reading the sides must find an unchanged configuration equal.
        for (const Sides s : {Sides::Folders, Sides::FolderAgainstImages, Sides::Images}) {
            const char *name = s == Sides::Folders ? "folders" : s == Sides::Images ? "images" : "folder/images";
            QTest::addRow("%s: equal", name) << base << base << s << QStringList{};
        }

        Files params = base;
        params.parGen = "<Par_Gen><CAN_BAUDRATE>7</CAN_BAUDRATE><OPC_UA_Server_IP1>10</OPC_UA_Server_IP1>"
                        "<OPC_UA_Server_SM4>128</OPC_UA_Server_SM4><OPC_UA_Server_EN_GAT>1</OPC_UA_Server_EN_GAT>"
                        "<OPC_UA_Server_EN_DNS>1</OPC_UA_Server_EN_DNS><OPC_UA_Server_Port>4841</OPC_UA_Server_Port>"
                        "<NTP_Server_URL>pool.ntp.org</NTP_Server_URL><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>";
        QTest::newRow("each parameter") << base << params << Sides::Images
                                        << QStringList{"parameters: CAN bit rate 250 kbit/s -> 500 kbit/s",
                                                       "parameters: IP address 192.168.0.10 -> 10.168.0.10",
                                                       "parameters: subnet mask 255.255.255.0 -> 255.255.255.128",
                                                       "parameters: default gateway none -> 192.168.0.1",
                                                       "parameters: DNS server none -> 8.8.8.8",
                                                       "parameters: OPC UA port 4840 -> 4841",
                                                       "parameters: NTP server none -> pool.ntp.org",
                                                       "parameters: NTP poll time 1000 -> 60"};

        Files receive = base;
        // One line per changed field; a byte missing from the row shows as None.
        receive.receive = rxWith("0x181", "Dim=\"3\" TimeOut=\"50\" Byte3=\"12\"") + rxWith("0x182", "Byte2=\"None\"");
        QTest::newRow("receive fields") << base << receive << Sides::Folders
                                        << QStringList{"receive 0x181: Dim 2 -> 3 (row 1 -> 1)",
                                                       "receive 0x181: TimeOut 0 -> 50 (row 1 -> 1)",
                                                       "receive 0x181: Byte3 None -> 12 (row 1 -> 1)",
                                                       "receive 0x182: Byte2 11 -> None (row 2 -> 2)"};

        Files send = base;
        send.send = txWith("0x201", "Dim=\"2\" OnChange=\"Y\" OnCMD=\"Y\" OnTimer=\"N\" Time=\"250\" Byte1=\"21\" Byte2=\"22\"");
        QTest::newRow("send fields") << base << send << Sides::FolderAgainstImages
                                     << QStringList{"send 0x201: Dim 1 -> 2 (row 1 -> 1)", "send 0x201: OnChange N -> Y (row 1 -> 1)",
                                                    "send 0x201: OnCMD N -> Y (row 1 -> 1)", "send 0x201: OnTimer Y -> N (row 1 -> 1)",
                                                    "send 0x201: Time 100 -> 250 (row 1 -> 1)", "send 0x201: Byte1 20 -> 21 (row 1 -> 1)",
                                                    "send 0x201: Byte2 None -> 22 (row 1 -> 1)"};

        // Added in the middle, removed, and a Type change (another key: removed and added).
        Files frames = base;
        // As a 29-bit frame, 0x182 gets the key 0x00000182, so the old frame is removed and a new
        // one added; 0x190 inserted as row 2 is added, and the emptied send table removes 0x201.
        frames.receive = rx("0x181") + rx("0x190") + rxWith("0x182", "CAN_Type=\"2.0B (29 bits)\"");
        frames.send = "";
        QTest::newRow("frames added, removed, retyped")
            << base << frames << Sides::Folders
            << QStringList{"receive 0x182: removed Dim 2, TimeOut 0, bytes 10 11 (row 2)",
                           "receive 0x190: added Dim 2, TimeOut 0, bytes 10 11 (row 2)",
                           "receive 0x00000182: added Dim 2, TimeOut 0, bytes 10 11 (row 3)",
                           "send 0x201: removed Dim 1, OnChange N, OnCMD N, OnTimer Y, Time 100, bytes 20 (row 1)"};

        // Three frames with one key against two: matched in order, the third is added.
        Files twice = base;
        // The first 0x181 pairs with the first and gives no line; the second pairs with the second
        // (TimeOut 7 -> 8); the third, with Byte1 30, has no partner and is added.
        twice.receive = rx("0x181") + rxWith("0x181", "TimeOut=\"7\"");
        Files thrice = base;
        thrice.receive = rx("0x181") + rxWith("0x181", "TimeOut=\"8\"") + rxWith("0x181", "Byte1=\"30\"");
        QTest::newRow("duplicate keys in order")
            << twice << thrice << Sides::Images
            << QStringList{"receive 0x181: TimeOut 7 -> 8 (row 2 -> 2)", "receive 0x181: added Dim 2, TimeOut 0, bytes 30 11 (row 3)"};

        Files variables = base;
        // Load keeps its position and every other field, so only Speed reports changes.
        variables.variables = varWith("Speed", "Type=\"Int32\" Position=\"14\" Length=\"8\" ReadWrite=\"Read/Write\"")
                              + var("Load").replace("Position=\"12\"", "Position=\"20\"");
        QTest::newRow("variable fields") << base << variables << Sides::Folders
                                         << QStringList{"variable Speed: type Float -> Int32 (row 1 -> 1)",
                                                        "variable Speed: position 12 -> 14 (row 1 -> 1)",
                                                        "variable Speed: length 4 -> 8 (row 1 -> 1)",
                                                        "variable Speed: access Read Only -> Read/Write (row 1 -> 1)"};

        // Renamed when all else is equal; another name with another position is removed and added.
        Files names = base;
        // Velocity matches Speed in every field but the name, so it is a rename; Weight at 22 is
        // not Load at 20, so Load is removed and Weight added; Extra, though equal to Velocity in
        // fields, is a third row and is added.
        names.variables = var("Velocity") + var("Weight").replace("Position=\"12\"", "Position=\"22\"") + var("Extra");
        QTest::newRow("variables renamed, removed, added")
            << base << names << Sides::FolderAgainstImages
            << QStringList{"variable Speed: renamed Speed -> Velocity (row 1 -> 1)",
                           "variable Load: removed Float, position 20, length 4, Read Only (row 2)",
                           "variable Weight: added Float, position 22, length 4, Read Only (row 2)",
                           "variable Extra: added Float, position 12, length 4, Read Only (row 3)"};

        // What only the files carry: disabled rows and Mnemonics, folder against folder only.
        Files quiet = base;
        // Against quieter: 0x181 is enabled, 0x182 loses its Mnemonic, 0x300 stays disabled with
        // Dim 1, and Spare gets length 2 and a Mnemonic.
        quiet.receive = rx("0x181", "", "N") + rxWith("0x182", "Mnemonic=\"other\"") + rx("0x300", "", "N");
        quiet.variables = base.variables + var("Spare", "", "N");
        Files quieter = quiet;
        // With Dim 1, 0x300's Byte2 still appears in the row but is reported as None, being past
        // Dim.
        quieter.receive = rx("0x181") + rx("0x182") + rxWith("0x300", "Enable=\"N\" Dim=\"1\"");
        quieter.variables = base.variables + var("Spare", "Mnemonic=\"x\"", "N").replace("Length=\"4\"", "Length=\"2\"");
        QTest::newRow("disabled rows and Mnemonic")
            << quiet << quieter << Sides::Folders
            << QStringList{"receive 0x181: Enable N -> Y (row 1 -> 1)", "receive 0x182: Mnemonic other -> m (row 2 -> 2)",
                           "receive 0x300 (disabled): Dim 2 -> 1 (row 3 -> 3)",
                           "receive 0x300 (disabled): Byte2 11 -> None (row 3 -> 3)",
                           "variable Spare (disabled): length 4 -> 2 (row 3 -> 3)",
                           "variable Spare (disabled): Mnemonic \"\" -> x (row 3 -> 3)"};
        // With images on one side, disabled rows and Mnemonics drop out: only 0x181, disabled in
        // the folder and enabled in the images, shows as added.
        QTest::newRow("disabled rows against images") << quiet << quieter << Sides::FolderAgainstImages
                                                      << QStringList{"receive 0x181: added Dim 2, TimeOut 0, bytes 10 11 (row 1)"};
    }

    void changes()
    {
        QFETCH(Files, from);
        QFETCH(Files, to);
        QFETCH(Sides, sides);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a"));
        const QString b = dir.filePath(QStringLiteral("b"));
        QVERIFY(writeConfiguration(a, from));
        QVERIFY(writeConfiguration(b, to));
        QString left = a;
        QString right = b;
        // Unless both sides are folders, the right side is replaced by images compiled from b.
        if (sides != Sides::Folders) {
            right = dir.filePath(QStringLiteral("b-images"));
            QVERIFY(writeImages(b, right));
        }
        if (sides == Sides::Images) {
            left = dir.filePath(QStringLiteral("a-images"));
            QVERIFY(writeImages(a, left));
        }
        // readContent reads either a configuration folder or a folder of images.
        const ContentRead x = readContent(left);
        const ContentRead y = readContent(right);
        QVERIFY2(x.ok(), qPrintable(x.error));
        QVERIFY2(y.ok(), qPrintable(y.error));
        QCOMPARE(linesOf(compareContents(*x.content, *y.content)), expected);
    }

    // Rows of the files are the table window's rows: disabled and blank-free rows count.
    void rowsOfTheFiles()
    {
        QTemporaryDir dir;
        Files f;
        f.receive = rx("0x100", "", "N") + rx("0x181");
        QVERIFY(writeConfiguration(dir.path(), f));
        const ContentRead read = contentOfConfiguration(dir.path());
        QVERIFY2(read.ok(), qPrintable(read.error));
        // The disabled first row is counted, so the enabled row is second.
        QCOMPARE(read.content->receive.size(), 2);
        // Row numbers count from 1 in file order, as the table window shows them.
        QCOMPARE(read.content->receive[1].row, 2);
        QCOMPARE(read.content->receive[1].mnemonic, QStringLiteral("m"));
        QVERIFY(!read.content->receive[0].enabled);
    }

    void unreadableSides_data()
    {
        QTest::addColumn<QByteArray>("bank1");
        QTest::addColumn<QByteArray>("bank2");
        QTest::addColumn<QString>("problem");
        // 100 zero bytes overwrite the compiled bank1, so the read must report truncation.
        QTest::newRow("truncated bank1") << QByteArray(100, '\0') << QByteArray() << QStringLiteral("truncated");
        // "-" marks bank2.bin to be deleted, and the error must name it.
        QTest::newRow("bank2 missing") << QByteArray() << QByteArray("-") << QStringLiteral("bank2.bin");
    }

    void unreadableSides()
    {
        QFETCH(QByteArray, bank1);
        QFETCH(QByteArray, bank2);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        Files f;
        QVERIFY(writeConfiguration(dir.filePath(QStringLiteral("a")), f));
        QVERIFY(writeImages(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("img"))));
        // An empty value leaves the compiled bank1 in place.
        if (!bank1.isEmpty())
            QVERIFY(writeFile(dir.filePath(QStringLiteral("img/bank1.bin")), bank1));
        if (bank2 == "-")
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("img/bank2.bin"))));
        const ContentRead read = readContent(dir.filePath(QStringLiteral("img")));
        QVERIFY(!read.ok());
        QVERIFY2(read.error.contains(problem), qPrintable(read.error));

        // The command reports an unreadable side with exit code 2 and, under --json, an object
        // holding an "error" key.
        const CfxtoolRun run = cfxtool({QStringLiteral("diff"), dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("img")),
                                        QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(QJsonDocument::fromJson(run.out).object().contains(QStringLiteral("error")));
    }

    // The command: one line per change, or one JSON object; 0 same, 1 differ, 2 unreadable or bad usage.
    void command()
    {
        QTemporaryDir dir;
        Files from;
        // A 29-bit identifier keeps its full eight-digit key in output.
        from.receive = rxWith("0x18FF0002", "CAN_Type=\"2.0B (29 bits)\" Dim=\"3\" Byte3=\"12\"");
        from.variables = var("Speed");
        Files to = from;
        to.parGen = "<Par_Gen><CAN_BAUDRATE>7</CAN_BAUDRATE></Par_Gen>";
        to.receive = rxWith("0x18FF0002", "CAN_Type=\"2.0B (29 bits)\" Dim=\"3\" Byte3=\"14\"");
        to.variables = var("Speed").replace("Position=\"12\"", "Position=\"14\"");
        const QString a = dir.filePath(QStringLiteral("a"));
        const QString b = dir.filePath(QStringLiteral("b"));
        QVERIFY(writeConfiguration(a, from));
        QVERIFY(writeConfiguration(b, to));
        QVERIFY(writeImages(a, dir.filePath(QStringLiteral("a-images"))));

        // Two folders that differ give exit 1 and one line per change, parameters first.
        CfxtoolRun run = cfxtool({QStringLiteral("diff"), a, b});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"parameters: CAN bit rate 250 kbit/s -> 500 kbit/s", "receive 0x18FF0002: Byte3 12 -> 14 (row 1 -> 1)",
                              "variable Speed: position 12 -> 14 (row 1 -> 1)"}));

        run = cfxtool({QStringLiteral("diff"), dir.filePath(QStringLiteral("a-images")), b, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject doc = QJsonDocument::fromJson(run.out).object();
        // The default of true makes a missing "equal" key fail the check.
        QCOMPARE(doc[u"equal"].toBool(true), false);
        const QJsonArray changes = doc[u"changes"].toArray();
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes[1].toObject(), (QJsonObject{{"area", "receive"}, {"key", "0x18FF0002"}, {"field", "Byte3"}, {"old", "12"},
                                                     {"new", "14"}, {"oldRow", 1}, {"newRow", 1}}));
        // A parameter change has no key, so "key" is empty.
        QVERIFY(changes[0].toObject()[u"key"].toString().isEmpty());

        // A folder against its own images is equal: exit 0 and an empty change list.
        run = cfxtool({QStringLiteral("diff"), a, dir.filePath(QStringLiteral("a-images")), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out).object()[u"changes"].toArray().size(), 0);

        // A missing path and a single argument both give exit 2.
        QCOMPARE(cfxtool({QStringLiteral("diff"), a, dir.filePath(QStringLiteral("missing"))}).exitCode, 2);
        QCOMPARE(cfxtool({QStringLiteral("diff"), a}).exitCode, 2);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("empty"))));
        run = cfxtool({QStringLiteral("diff"), a, dir.filePath(QStringLiteral("empty"))});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("neither a configuration nor images"), run.err.constData());
        // A configuration the compiler refuses cannot be read.
        QVERIFY(writeFile(b + QStringLiteral("/OPC_UA_Server.xml"), "<OPC_UA_Server/>"));
        run = cfxtool({QStringLiteral("diff"), a, b});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("OPC_UA_Server_Variables"), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestDiff)
#include "test_diff.moc"
