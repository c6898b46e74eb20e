// cfxtool export-csv and import-csv as whole processes: their outputs and exit
// codes, the byte-identical round trip of saved files, and a refused file that
// leaves the table file as it was.

#include "CfxtoolRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCfxtoolCsv : public QObject
{
    Q_OBJECT
private slots:
    void roundTripOfSavedFiles_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("rows");
        QTest::newRow("opcua") << "opcua" << "OPC_UA_Server.xml" << QByteArray("3 rows\n");
        QTest::newRow("receive") << "receive" << "CAN_Rec_Frames.xml" << QByteArray("2 rows\n");
        QTest::newRow("send") << "send" << "CAN_Send_Frames.xml" << QByteArray("2 rows\n");
    }

    void roundTripOfSavedFiles()
    {
        QFETCH(QString, table);
        QFETCH(QString, file);
        QFETCH(QByteArray, rows);
        QTemporaryDir dir;
        const QByteArray saved = readFixture("tables/" + file);
        QVERIFY(writeFile(dir.filePath(file), saved));
        const QString csv = dir.filePath("table.csv");

        const CfxtoolRun out = cfxtool({"export-csv", dir.path(), table, csv});
        QCOMPARE(out.err, QByteArray());
        QCOMPARE(out.exitCode, 0);
        QCOMPARE(out.out, rows);
        QVERIFY(readFile(csv).startsWith("\xEF\xBB\xBF"));

        // Into a folder without the table file: it is created, byte-identical.
        QTemporaryDir other;
        const CfxtoolRun in = cfxtool({"import-csv", other.path(), table, csv});
        QCOMPARE(in.err, QByteArray());
        QCOMPARE(in.exitCode, 0);
        QCOMPARE(in.out, rows);
        QCOMPARE(readFile(other.filePath(file)), saved);
    }

    void refusedFileChangesNothing()
    {
        QTemporaryDir dir;
        const QString tableFile = dir.filePath("CAN_Rec_Frames.xml");
        const QByteArray saved = readFixture("tables/CAN_Rec_Frames.xml");
        QVERIFY(writeFile(tableFile, saved));
        const QString csv = dir.filePath("bad.csv");
        QVERIFY(writeFile(csv, "COBID;Dim;Byte1\n0x181;1;7\n0x182;2;2000\n"));
        const CfxtoolRun r = cfxtool({"import-csv", dir.path(), "receive", csv});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err),
                 QDir::toNativeSeparators(csv) + ": Line 3, column 3: Error row 2!! Byte1 must be between 0 and 1999 or None\n");
        QCOMPARE(readFile(tableFile), saved);
    }

    void badUsageAndUnreadableFiles_data()
    {
        QTest::addColumn<QStringList>("args"); // "DIR" stands for a folder holding a malformed OPC_UA_Server.xml
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("no arguments") << QStringList{"export-csv"} << 2 << QByteArray("usage: cfxtool export-csv");
        QTest::newRow("too many") << QStringList{"import-csv", "DIR", "send", "a.csv", "b"} << 2
                                  << QByteArray("usage: cfxtool import-csv");
        QTest::newRow("unknown table") << QStringList{"export-csv", "DIR", "params", "a.csv"} << 2
                                       << QByteArray("params: not a table");
        QTest::newRow("not a folder") << QStringList{"export-csv", "/nonexistent/folder", "send", "a.csv"} << 2
                                      << QByteArray("/nonexistent/folder: not a folder");
        QTest::newRow("malformed table file") << QStringList{"export-csv", "DIR", "opcua", "DIR/a.csv"} << 1
                                              << QByteArray("OPC_UA_Server.xml: ");
        QTest::newRow("missing CSV file") << QStringList{"import-csv", "DIR", "opcua", "DIR/none.csv"} << 1
                                          << QByteArray("none.csv: ");
    }

    void badUsageAndUnreadableFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), "<OPC_UA_Server><OPC_UA_Server_Variables>"));
        args.replaceInStrings("DIR", dir.path());
        const CfxtoolRun r = cfxtool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), r.err);
        QVERIFY(!QFile::exists(dir.filePath("a.csv")));
    }
};

QTEST_GUILESS_MAIN(TestCfxtoolCsv)
#include "test_cfxtool_csv.moc"
