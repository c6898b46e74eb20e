// cfxtool import-dbc as a whole process: its output, its exit codes, and a
// folder that `check` passes and `compile` turns into images afterwards.

#include "CfxtoolRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns only plain file names, sorted by name, so the result can be compared with a sorted list
// of expected files.
QStringList filesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestCfxtoolDbc : public QObject
{
    Q_OBJECT
private slots:
    void importsThenChecksAndCompiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("variables");
        // The columns are the expected exit code and the sizes of the "frames" and "variables"
        // arrays in the JSON output. "some left out" and "an unknown name" expect exit code 3 with
        // frames still added. "--send none" expects nothing added and exit code 0.
        QTest::newRow("everything in") << fixturePath("dbc/clean.dbc") << QStringList{} << 0 << 2 << 4;
        QTest::newRow("by node, big-endian") << fixturePath("dbc/clean.dbc") << QStringList{"--node", "GW", "--byte-order", "big"} << 0
                                             << 2 << 4;
        QTest::newRow("some left out") << fixturePath("dbc/grammar.dbc") << QStringList{} << 3 << 4 << 7;
        QTest::newRow("an unknown name") << fixturePath("dbc/clean.dbc") << QStringList{"--receive", "Doors", "--send", "0x400,Nope"}
                                         << 3 << 2 << 4;
        QTest::newRow("nothing chosen") << fixturePath("dbc/clean.dbc") << QStringList{"--send", "none"} << 0 << 0 << 0;
    }

    void importsThenChecksAndCompiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        // --json makes standard output one JSON object, which is parsed below and must have no
        // parse error.
        const CfxtoolRun r = cfxtool(QStringList{"import-dbc", file, dir.path(), "--json"} + options);
        QTEST(r.exitCode, "exitCode");
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QTEST(int(json["frames"].toArray().size()), "frames");
        QTEST(int(json["variables"].toArray().size()), "variables");
        // The "skipped" array is empty exactly when the exit code is 0, which ties exit code 3 to
        // skipped entries.
        QCOMPARE(json["skipped"].toArray().isEmpty(), r.exitCode == 0);
        for (const QJsonValue &f : json["frames"].toArray()) {
            const QJsonObject frame = f.toObject();
            // QJsonObject::keys returns keys in sorted order, hence the alphabetical lists here
            // and below.
            QCOMPARE(frame.keys(), (QStringList{"dlc", "extended", "id", "name", "positions", "table"}));
            // A frame carries one entry in "positions" for each data byte its dlc gives.
            QCOMPARE(frame["positions"].toArray().size(), frame["dlc"].toInt());
        }
        for (const QJsonValue &v : json["variables"].toArray())
            QCOMPARE(v.toObject().keys(), (QStringList{"length", "name", "position", "type"}));
        for (const QJsonValue &s : json["skipped"].toArray()) {
            QCOMPARE(s.toObject().keys(), (QStringList{"message", "reason", "signal"}));
            // A skipped entry's "signal" may be null; otherwise it must be a string.
            QVERIFY(s["signal"].isNull() || s["signal"].isString());
        }

        // Only the tables that gain rows are written.
        QStringList written;
        // The expected files are derived from the output itself. A frame's "table" value selects
        // the receive or send file, and any variable means the OPC UA file is written.
        if (r.out.contains("\"table\":\"receive\""))
            written.append("CAN_Rec_Frames.xml");
        if (r.out.contains("\"table\":\"send\""))
            written.append("CAN_Send_Frames.xml");
        if (!json["variables"].toArray().isEmpty())
            written.append("OPC_UA_Server.xml");
        written.sort();
        // Anything beyond these files, such as an empty table written anyway, makes the comparison
        // fail.
        QCOMPARE(filesOf(dir.path()), written);

        // check reports on stdout and compile on stderr, so each failure message shows the stream
        // that explains it.
        const CfxtoolRun check = cfxtool({"check", dir.path()});
        QVERIFY2(check.exitCode == 0, check.out.constData());
        const CfxtoolRun compile = cfxtool({"compile", dir.path()});
        QVERIFY2(compile.exitCode == 0, compile.err.constData());
    }

    void writesWhatTheWindowsRead()
    {
        QTemporaryDir dir;
        // --receive all with --send Lights is expected to add 3 frames and 6 variables, per the
        // summary line checked next.
        const CfxtoolRun r = cfxtool({"import-dbc", fixturePath("dbc/clean.dbc"), dir.path(), "--receive", "all", "--send", "Lights"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.endsWith("3 frames and 6 variables added, 0 left out\n"));
        // Dim is 4, so Byte1 to Byte4 hold numbers and Byte5 to Byte8 hold "None". The file ends
        // with a version comment after the root element.
        QCOMPARE(readFile(QDir(dir.path()).filePath("CAN_Send_Frames.xml")),
                 QByteArray("<Transmit_Frames><row Enable=\"Y\" COBID=\"0x400\" CAN_Type=\"2.0B (29 bits)\" Dim=\"4\" "
                            "OnChange=\"N\" OnCMD=\"N\" OnTimer=\"Y\" Time=\"50\" Byte1=\"7\" Byte2=\"6\" Byte3=\"9\" "
                            "Byte4=\"8\" Byte5=\"None\" Byte6=\"None\" Byte7=\"None\" Byte8=\"None\" Mnemonic=\"Lights\"/>"
                            "</Transmit_Frames><!--SW_VERSION = 1.001-->"));
    }

    void refusesAndWritesNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        const QString clean = fixturePath("dbc/clean.dbc");
        // A database that is missing or cannot be parsed exits with 2, while option errors and a
        // missing folder exit with 1.
        QTest::newRow("broken database") << QStringList{fixturePath("dbc/broken-comment.dbc")} << 2;
        QTest::newRow("missing database") << QStringList{"/nonexistent/bus.dbc"} << 2;
        QTest::newRow("bad byte order") << QStringList{clean, "--byte-order", "middle"} << 1;
        QTest::newRow("empty list item") << QStringList{clean, "--receive", "A,,B"} << 1;
        QTest::newRow("option without value") << QStringList{clean, "--node"} << 1;
        QTest::newRow("unknown option") << QStringList{clean, "--all"} << 1;
        QTest::newRow("option twice") << QStringList{clean, "--send", "all", "--send", "none"} << 1;
        QTest::newRow("no folder") << QStringList{clean} << 1;
    }

    void refusesAndWritesNothing()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // The folder is put after the database when a row gives only the database or starts its
        // options right after it. For the "no folder" row it is inserted and then taken out again,
        // leaving only the database.
        if (args.size() == 1 || args.value(1).startsWith("--"))
            args.insert(1, dir.path());
        if (QTest::currentDataTag() == QByteArray("no folder"))
            args.removeAt(1);
        const CfxtoolRun r = cfxtool(QStringList{"import-dbc"} + args);
        QTEST(r.exitCode, "exitCode");
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
        // Whatever the failure, the folder stays empty.
        QVERIFY(filesOf(dir.path()).isEmpty());
    }

    // A table file that does not load would lose its rows when written again.
    void keepsATableFileItCannotRead()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("CAN_Rec_Frames.xml");
        // The receive table file is cut off inside an element, so it cannot be loaded.
        QVERIFY(writeFile(path, "<Receive_Frames><row"));
        const CfxtoolRun r = cfxtool({"import-dbc", fixturePath("dbc/clean.dbc"), dir.path()});
        QCOMPARE(r.exitCode, 1);
        // The import fails with 1, writes no other table file, and leaves the unreadable file as
        // it was.
        QCOMPARE(filesOf(dir.path()), QStringList{"CAN_Rec_Frames.xml"});
        QCOMPARE(readFile(path), QByteArray("<Receive_Frames><row"));
    }

    // --node naming no node of the database is bad usage that lists the nodes
    // it has; nothing is written, and with --json standard output stays JSON.
    void unknownNodeIsBadUsage_data()
    {
        QTest::addColumn<QString>("database"); // empty: the clean fixture
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("reason");
        // The listed nodes put GW before BODY, so the list is not sorted by name.
        QTest::newRow("unknown") << QString() << "NOBODY" << false << "no node \"NOBODY\"; its nodes: GW, BODY";
        QTest::newRow("unknown, JSON") << QString() << "NOBODY" << true << "no node \"NOBODY\"; its nodes: GW, BODY";
        QTest::newRow("names are exact") << QString() << "gw" << false << "no node \"gw\"; its nodes: GW, BODY";
        // An inline database with an empty BU_ line, so its message takes the other wording.
        QTest::newRow("a database without nodes")
            << "BU_:\nBO_ 100 M: 1 Vector__XXX\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n" << "GW" << false
            << "no node \"GW\"; it names no nodes";
    }
    void unknownNodeIsBadUsage()
    {
        QFETCH(QString, database);
        QFETCH(QString, node);
        QFETCH(bool, json);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QTemporaryDir files;
        QString file = fixturePath("dbc/clean.dbc");
        if (!database.isEmpty()) {
            // The database is written to a separate folder, so the output folder stays empty for
            // the final check.
            file = QDir(files.path()).filePath("bus.dbc");
            QVERIFY(writeFile(file, database.toUtf8()));
        }
        QStringList args{"import-dbc", file, dir.path(), "--node", node};
        if (json)
            args << "--json";
        const CfxtoolRun r = cfxtool(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(reason), r.err.constData());
        if (json) {
            QJsonParseError error;
            const QJsonObject out = QJsonDocument::fromJson(r.out, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            // With --json the reason also appears in the "error" field of the JSON object on
            // standard output.
            QVERIFY2(out["error"].toString().contains(reason), r.out.constData());
        } else {
            QVERIFY(r.out.isEmpty());
        }
        QVERIFY(filesOf(dir.path()).isEmpty());
    }

    // With --json every failure is JSON on standard output, the reason also on standard error.
    void failuresWithJsonAreJson_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        // "@dir" becomes the temporary folder, or a missing folder inside it with "/none". Here
        // map exits with 2 on an unreadable table or a missing folder, while import-dbc exits with
        // 1 for a missing folder and bad usage.
        QTest::newRow("import-dbc, broken database") << QStringList{"import-dbc", fixturePath("dbc/broken-comment.dbc"), "@dir", "--json"} << 2 << "broken-comment.dbc";
        QTest::newRow("import-dbc, not a folder") << QStringList{"import-dbc", fixturePath("dbc/clean.dbc"), "@dir/none", "--json"} << 1 << "not a folder";
        QTest::newRow("import-dbc, bad usage") << QStringList{"import-dbc", "--json"} << 1 << "usage";
        QTest::newRow("map, unreadable table") << QStringList{"map", "@dir", "--json"} << 2 << "CAN_Rec_Frames.xml";
        QTest::newRow("map, not a folder") << QStringList{"map", "@dir/none", "--json"} << 2 << "not a folder";
    }
    void failuresWithJsonAreJson()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // Every row gets this cut-off receive table; the "map, unreadable table" row is the one
        // expected to fail on it.
        QVERIFY(writeFile(QDir(dir.path()).filePath("CAN_Rec_Frames.xml"), "<Receive_Frames><row"));
        args.replaceInStrings("@dir", dir.path());
        const CfxtoolRun r = cfxtool(args);
        QTEST(r.exitCode, "exitCode");
        QFETCH(QString, reason);
        QJsonParseError error;
        const QJsonObject out = QJsonDocument::fromJson(r.out, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, r.out.constData());
        QVERIFY2(out["error"].toString().contains(reason), r.out.constData());
        // Each failure must put the reason both in the JSON "error" field and on stderr.
        QVERIFY2(QString::fromUtf8(r.err).contains(reason), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestCfxtoolDbc)
#include "test_cfxtool_dbc.moc"
