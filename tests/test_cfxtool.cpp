// cfxtool as a whole process: the lang subcommand.

#include "CfxtoolRun.h"
#include "TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCfxtool : public QObject
{
    Q_OBJECT
private slots:
    void langListsStoredTextsAndIgnoredLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Italiano.lng");
        QVERIFY(writeFile(path, "\xEF\xBB\xBF" "Heading line\r\n"
                                "STR15 = Nuova\\Configurazione /#/ note\r\n"
                                "STR0 = Inizio\r\n"
                                "STRx = bad index\r\n"
                                "STR0 = Inizio due\r\n"
                                "STR4200 = too far\r\n"
                                "STR3 = \r\n"
                                "STR9 = \xC2\xB6\tTab\xC2\xB6\r\n"
                                "STR12=Città\r\n"));

        const CfxtoolRun r = cfxtool({"lang", path});
        QCOMPARE(r.exitCode, 0);
        // Entries come out sorted by index, and the later STR0 replaces the earlier one. The "/#/
        // note" tail is dropped and a backslash is doubled. The pilcrow signs vanish while the tab
        // is written as backslash-t. "STR12=Città" parses without spaces around '='.
        QCOMPARE(r.out, QByteArray("0=Inizio due\n9=\\tTab\n12=Citt\xC3\xA0\n15=Nuova\\\\Configurazione\n"));
        const QList<QByteArray> errLines = r.err.trimmed().split('\n');
        QCOMPARE(errLines.size(), 3);
        QVERIFY(errLines[0].startsWith("line 4:"));
        QVERIFY(errLines[1].startsWith("line 6:"));
        QVERIFY(errLines[2].startsWith("line 7:"));
    }

    void langMissingFile()
    {
        const CfxtoolRun r = cfxtool({"lang", "/nonexistent/folder/Nothing.lng"});
        // A file that cannot be opened exits with 2, prints nothing on stdout, and reports the
        // system's error text after the path.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err, QByteArray("/nonexistent/folder/Nothing.lng: No such file or directory\n"));
    }
};

QTEST_GUILESS_MAIN(TestCfxtool)
#include "test_cfxtool.moc"
