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
    // Each row gives the table name used on the command line, the file that table is stored in,
    // and the row count that export-csv and import-csv both print.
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
        // The fixture bytes are kept so the file re-created by import-csv can be compared byte for
        // byte.
        const QByteArray saved = readFixture("tables/" + file);
        QVERIFY(writeFile(dir.filePath(file), saved));
        const QString csv = dir.filePath("table.csv");

        const CfxtoolRun out = cfxtool({"export-csv", dir.path(), table, csv});
        QCOMPARE(out.err, QByteArray());
        QCOMPARE(out.exitCode, 0);
        QCOMPARE(out.out, rows);
        // export-csv writes its CSV with a UTF-8 byte order mark at the start.
        QVERIFY(readFile(csv).startsWith("\xEF\xBB\xBF"));

        // Into a folder without the table file: it is created, byte-identical.
        QTemporaryDir other;
        // The import goes into a second, empty folder, so a match proves the table file was
        // written from the CSV alone and not merely left in place.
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
        // Refused content exits with 1, unlike the usage errors below, which exit with 2.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        // The message names the CSV path with native separators, then the file line, table row and
        // column.
        QCOMPARE(QString::fromUtf8(r.err),
                 QDir::toNativeSeparators(csv) + ": File line 3, table row 2, Byte1: \"2000\" is not an entry of the list\n");
        // Even though row 1 is valid, nothing is written when any row is refused.
        QCOMPARE(readFile(tableFile), saved);
    }

    void badUsageAndUnreadableFiles_data()
    {
        QTest::addColumn<QStringList>("args"); // "DIR" stands for a folder holding a malformed OPC_UA_Server.xml
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        // Each expected message is matched as a substring of stderr. Usage and argument errors
        // exit with 2, while a table or CSV file that cannot be read exits with 1.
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
        // The table file has unclosed elements, so it cannot be loaded as a table.
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), "<OPC_UA_Server><OPC_UA_Server_Variables>"));
        // replaceInStrings also replaces inside longer strings, so "DIR/a.csv" becomes a path in
        // the temporary folder.
        args.replaceInStrings("DIR", dir.path());
        const CfxtoolRun r = cfxtool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), r.err);
        // A failed export leaves no a.csv behind in the temporary folder.
        QVERIFY(!QFile::exists(dir.filePath("a.csv")));
    }

    // Files that once emptied the table and reported success: refused with
    // every bad line on stderr, the table file byte-identical.
    void strictFileLeavesTableFile_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("problems"); // each after "FILE: "
        // The header is split on ';' but the rows use ','. Each row therefore reads as one field,
        // and both rows are reported, not just the first.
        QTest::newRow("rows not in the header's separator")
            << QByteArray("Enable;COBID;CAN_Type;Dim\r\nY,0x181,2.0A (11 bits),1\r\nY,0x182,2.0A (11 bits),1\r\n")
            << QStringList{"File line 2, table row 1: the row has 1 field; the header has 4",
                           "File line 3, table row 2: the row has 1 field; the header has 4"};
        QTest::newRow("a row reading garbage") << QByteArray("COBID,Dim\r\n0x181,1\r\ngarbage\r\n")
                                               << QStringList{"File line 3, table row 2: the row has 1 field; the header has 2"};
        QTest::newRow("NUL, Enable and CAN_Type") << QByteArray("Enable,COBID,CAN_Type,Mnemonic\r\nX,0x181,,a\0b\r\nY,0x182,any,\r\n", 60)
                                                  << QStringList{"File line 2, table row 1, Enable: \"X\" is neither Y nor N",
                                                                 "File line 2, table row 1, Mnemonic: the text holds a NUL character",
                                                                 "File line 3, table row 2, CAN_Type: \"any\" is not an entry of the list"};
    }

    void strictFileLeavesTableFile()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        const QString tableFile = dir.filePath("CAN_Rec_Frames.xml");
        const QByteArray saved = readFixture("tables/CAN_Rec_Frames.xml");
        QVERIFY(writeFile(tableFile, saved));
        const QString csvFile = dir.filePath("in.csv");
        QVERIFY(writeFile(csvFile, csv));
        const CfxtoolRun r = cfxtool({"import-csv", dir.path(), "receive", csvFile});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QString expected;
        // Every expected problem gets the same prefix as the real messages: the CSV path with
        // native separators and ": ".
        for (const QString &problem : problems)
            expected += QDir::toNativeSeparators(csvFile) + ": " + problem + '\n';
        // Comparing the whole of stderr also checks the order of the problems and that no other
        // message appears.
        QCOMPARE(QString::fromUtf8(r.err), expected);
        QCOMPARE(readFile(tableFile), saved);
    }
};

QTEST_GUILESS_MAIN(TestCfxtoolCsv)
#include "test_cfxtool_csv.moc"
