// The settings file and the start-up of the program state in a program folder.

#include "language/LanguageTable.h"
#include "app/Configurations.h"
#include "app/Settings.h"
#include "app/ProgramState.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The exact bytes that settingsDocument gives for a default-constructed ProgramState: writeIsExact
// and firstStartAndRestart compare against it byte for byte, so any change in element order,
// spacing or an added declaration fails both, and its values are the defaults that read_data
// expects whenever an element is missing.
const QByteArray DefaultsDocument =
    "<Conf_Settings><lastproj><projectname></projectname></lastproj><lastipadd><ipaddress>192.168.2.205</ipaddress>"
    "</lastipadd><lastlang><language>English</language></lastlang><lastinternet><enable_internet>0</enable_internet>"
    "<enable_update>0</enable_update><enable_jump_field_tables>0</enable_jump_field_tables><Double_Click_Auto_Size>0"
    "</Double_Click_Auto_Size></lastinternet></Conf_Settings>";

} // namespace

// Each test builds its folders inside a QTemporaryDir, so startUp, writeSettings and
// createConfiguration only ever touch a folder that is removed when the test ends.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("flags"); // internet, update, jump, autosize as 0/1

        // Every element is present and each flag is 1, so each of the four flag positions is
        // checked for the true case at least once.
        QTest::newRow("full") << QByteArray("<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj>"
                                            "<lastipadd><ipaddress>10.0.0.7</ipaddress></lastipadd>"
                                            "<lastlang><language>Italiano</language></lastlang>"
                                            "<lastinternet><enable_internet>1</enable_internet><enable_update>1</enable_update>"
                                            "<enable_jump_field_tables>1</enable_jump_field_tables>"
                                            "<Double_Click_Auto_Size>1</Double_Click_Auto_Size></lastinternet></Conf_Settings>")
                              << "Plant A" << "10.0.0.7" << "Italiano" << "1111";
        // Empty input must still assign every default, because read() fills the state with stale
        // values first and a reader that left fields untouched would fail here.
        QTest::newRow("empty document") << QByteArray() << "" << "192.168.2.205" << "English" << "0000";
        // A missing flag element reads as 0 rather than keeping the stale true, so the expected
        // flags are 1000.
        QTest::newRow("internet without update element")
            << QByteArray("<Conf_Settings><lastinternet><enable_internet>1</enable_internet></lastinternet></Conf_Settings>")
            << "" << "192.168.2.205" << "English" << "1000";
        // Only the exact text 1 switches a flag on: "true", "01", " 1" and "1 " all read as 0, and
        // a root named C is accepted as well.
        QTest::newRow("flags other than exactly 1")
            << QByteArray("<C><lastinternet><enable_internet>true</enable_internet><enable_update>01</enable_update>"
                          "<enable_jump_field_tables> 1</enable_jump_field_tables>"
                          "<Double_Click_Auto_Size>1 </Double_Click_Auto_Size></lastinternet></C>")
            << "" << "192.168.2.205" << "English" << "0000";
        // An element that is present but empty gives an empty string, not the default, so an
        // absent element and an empty element are told apart.
        QTest::newRow("empty elements are empty, not defaults")
            << QByteArray("<Conf_Settings><lastipadd><ipaddress/></lastipadd><lastlang><language></language></lastlang>"
                          "<lastproj><projectname/></lastproj></Conf_Settings>")
            << "" << "" << "" << "0000";
        // Leading and trailing blanks are kept as read, so no trimming happens on either name or
        // address.
        QTest::newRow("values taken untrimmed")
            << QByteArray("<Conf_Settings><lastproj><projectname>  Plant A </projectname></lastproj>"
                          "<lastipadd><ipaddress> 1.2.3.4</ipaddress></lastipadd></Conf_Settings>")
            << "  Plant A " << " 1.2.3.4" << "English" << "0000";
        // Any root name is accepted, and only the group and element names below it decide what is
        // read.
        QTest::newRow("root name not compared")
            << QByteArray("<Anything><lastlang><language>Deutsch</language></lastlang></Anything>")
            << "" << "192.168.2.205" << "Deutsch" << "0000";
        // The expected values here are all defaults, even the language, so a declaration before
        // the root makes the whole document read as if nothing were in it.
        QTest::newRow("declaration first: every value missing")
            << QByteArray("<?xml version=\"1.0\"?><Conf_Settings><lastlang><language>Deutsch</language></lastlang>"
                          "</Conf_Settings>")
            << "" << "192.168.2.205" << "English" << "0000";
        // A leading comment has the same effect as the declaration above: every value falls back
        // to its default.
        QTest::newRow("comment first: every value missing")
            << QByteArray("<!-- saved --><Conf_Settings><lastlang><language>Deutsch</language></lastlang></Conf_Settings>")
            << "" << "192.168.2.205" << "English" << "0000";
        // Groups and the flags inside them may come in any order: the autosize flag before
        // internet still gives 1001, which is internet on, update off, jump off and autosize on.
        QTest::newRow("element order free")
            << QByteArray("<Conf_Settings><lastinternet><Double_Click_Auto_Size>1</Double_Click_Auto_Size>"
                          "<enable_internet>1</enable_internet></lastinternet><lastproj><projectname>P</projectname>"
                          "</lastproj></Conf_Settings>")
            << "P" << "192.168.2.205" << "English" << "1001";
        // LastLang does not match lastlang, so the language stays at its default.
        QTest::newRow("element names are case-sensitive")
            << QByteArray("<Conf_Settings><LastLang><language>Deutsch</language></LastLang></Conf_Settings>")
            << "" << "192.168.2.205" << "English" << "0000";
        QTest::newRow("not XML") << QByteArray("this is not xml <<<") << "" << "192.168.2.205" << "English" << "0000";
        // The root is never closed, so even the language element that was fully read is dropped
        // and all defaults apply.
        QTest::newRow("truncated")
            << QByteArray("<Conf_Settings><lastlang><language>Deutsch</language></lastlang>")
            << "" << "192.168.2.205" << "English" << "0000";
        // The explicit size of 7 keeps every byte, because the pointer-only constructor stops at
        // the first zero byte.
        QTest::newRow("binary") << QByteArray("\x00\xFF\xFE<\x01\x02>", 7) << "" << "192.168.2.205" << "English" << "0000";
        // 200000 nested unknown elements come before the language group, and Deutsch is still
        // expected, so deep unknown nesting must neither abort the read nor hide a group that
        // follows it.
        QTest::newRow("deeply nested")
            << QByteArray("<Conf_Settings>") + QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000)
                   + "<lastlang><language>Deutsch</language></lastlang></Conf_Settings>"
            << "" << "192.168.2.205" << "Deutsch" << "0000";
    }

    void read()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, project);
        QFETCH(QString, ip);
        QFETCH(QString, language);
        QFETCH(QString, flags);
        // Everything except configurationName gets a stale value before the read, so each default
        // in the expected columns proves the reader assigns it rather than leaving the old value.
        ProgramState s;
        s.deviceAddress = "stale";
        s.language = "stale";
        s.internetEnabled = s.updateEnabled = s.jumpToNextField = s.doubleClickAutoSize = true;
        readSettingsFrom(xml, s);
        QCOMPARE(s.configurationName, project);
        QCOMPARE(s.deviceAddress, ip);
        QCOMPARE(s.language, language);
        // Each bool becomes 0 or 1 through int, in the same order as the flags column, so a full
        // state compares as the string 1111.
        const QString got = QString("%1%2%3%4")
                                .arg(int(s.internetEnabled))
                                .arg(int(s.updateEnabled))
                                .arg(int(s.jumpToNextField))
                                .arg(int(s.doubleClickAutoSize));
        QCOMPARE(got, flags);
    }

    void writeIsExact()
    {
        ProgramState s;
        // A fresh state must give the default document exactly, the same bytes that first start
        // writes to disk.
        QCOMPARE(settingsDocument(s), DefaultsDocument);

        // The name holds <, > and &, so the round trip below only passes if the writer escapes
        // them and the reader turns them back into the same text.
        s.configurationName = "Plant <A> & B";
        // Update and autosize on with internet and jump off: a mix that catches two flags being
        // swapped in either the writer or the reader.
        s.updateEnabled = true;
        s.doubleClickAutoSize = true;
        ProgramState back;
        readSettingsFrom(settingsDocument(s), back);
        QCOMPARE(back.configurationName, s.configurationName);
        QVERIFY(!back.internetEnabled && back.updateEnabled && !back.jumpToNextField
                && back.doubleClickAutoSize);
    }

    // First start in an empty folder, then a second start that finds the configuration.
    void firstStartAndRestart()
    {
        QTemporaryDir exe;
        ProgramState s;
        LanguageTable table;
        // startUp on an empty folder must create the three subfolders, leave no configuration open
        // and load the language table.
        s.startUp(exe.path(), table);
        for (const char *folder : {"MASTER", "PROJECTS", "LANGUAGE"})
            QVERIFY2(QFileInfo(exe.filePath(folder)).isDir(), folder);
        QVERIFY(!s.hasOpenConfiguration());
        // With no language files in the folder, entry 0 of the table is still the English text,
        // which matches English being the default language.
        QCOMPARE(table.text(0), QStringLiteral("Begin"));
        // writeSettings returns an empty optional on success and a message on failure, as
        // failedWriteKeepsOldFile shows, so the negation checks that the write succeeded.
        QVERIFY(!writeSettings(s.settingsFile(), s));
        QCOMPARE(readFile(exe.filePath("Marquetor.xml")), DefaultsDocument);

        // The configuration is created, opened and then saved in that order, so the name the
        // second start reads back is the one that was opened.
        QCOMPARE(createConfiguration(s.projectsFolder, "Plant A"), CreateOutcome::Created);
        s.openConfiguration("Plant A");
        QVERIFY(!writeSettings(s.settingsFile(), s));

        // A second state on the same folder must find the saved name and derive its folder and
        // both file paths under PROJECTS/<name>.
        ProgramState again;
        again.startUp(exe.path(), table);
        QCOMPARE(again.configurationName, QStringLiteral("Plant A"));
        QCOMPARE(again.configurationPath, exe.filePath("PROJECTS/Plant A"));
        QCOMPARE(again.parGenFile, exe.filePath("PROJECTS/Plant A/ParGen.xml"));
        QCOMPARE(again.sendFramesFile, exe.filePath("PROJECTS/Plant A/CAN_Send_Frames.xml"));
    }

    // A stored configuration whose folder is gone: none is open, but the name survives.
    void missingConfigurationKeepsName()
    {
        QTemporaryDir exe;
        // The stored name points at a folder that does not exist and the language is one that has
        // no table in this folder.
        QVERIFY(writeFile(exe.filePath("Marquetor.xml"),
                          "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj>"
                          "<lastlang><language>Klingon</language></lastlang></Conf_Settings>"));
        ProgramState s;
        LanguageTable table;
        s.startUp(exe.path(), table);
        // No configuration opens and parGenFile stays empty, but the name is kept; the unknown
        // language falls back to English.
        QVERIFY(!s.hasOpenConfiguration());
        QCOMPARE(s.configurationName, QStringLiteral("Gone"));
        QCOMPARE(s.parGenFile, QString());
        QCOMPARE(s.language, QStringLiteral("English"));
        // Saving writes the kept name back out, so a missing folder alone never erases the stored
        // name from the settings file.
        QVERIFY(!writeSettings(s.settingsFile(), s));
        QVERIFY(readFile(s.settingsFile()).contains("<projectname>Gone</projectname>"));
        QVERIFY(readFile(s.settingsFile()).contains("<language>English</language>"));
    }

    // A failed write leaves the old file whole and says why.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("target is a folder") << "folder";
        QTest::newRow("read-only folder") << "readonly";
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir exe;
        ProgramState s;
        // setProgramFolder is enough to give settingsFile a path here; startUp is not needed for
        // this test.
        s.setProgramFolder(exe.path());
        if (how == "folder") {
            // A folder in the settings file's place means the file cannot be opened for writing.
            QVERIFY(QDir(exe.path()).mkdir("Marquetor.xml"));
        } else {
            QVERIFY(writeFile(s.settingsFile(), "old"));
            // The folder loses its write right, so neither a new file nor a replacement of the old
            // one can be made in it.
            QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::ExeOwner);
            // Some accounts can write whatever the permissions say; the probe file tells such a
            // run apart so that it is skipped instead of failing.
            if (QFileInfo(exe.path()).isWritable() && QFile(exe.filePath("probe")).open(QIODevice::WriteOnly))
                QSKIP("running with rights that ignore folder permissions");
        }
        const auto error = writeSettings(s.settingsFile(), s);
        // Rights are restored before any check, because a failing QVERIFY returns at once and
        // QTemporaryDir must still be able to delete the folder.
        QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        // Only the read-only case has an earlier file to keep; in the folder case the path is a
        // directory.
        if (how == "readonly")
            QCOMPARE(readFile(s.settingsFile()), QByteArray("old"));
    }

    void configurationNames_data()
    {
        QTest::addColumn<QString>("name");
        // The outcome is stored as int so the column does not need the enum registered as a Qt
        // meta-type; the test casts on both sides to compare.
        QTest::addColumn<int>("outcome");
        QTest::newRow("plain") << "Plant A" << int(CreateOutcome::Created);
        // A name made only of blanks is still created; only a completely empty name gives
        // EmptyName.
        QTest::newRow("blanks only") << "   " << int(CreateOutcome::Created);
        QTest::newRow("empty") << "" << int(CreateOutcome::EmptyName);
        QTest::newRow("exists") << "Existing" << int(CreateOutcome::AlreadyExists);
        QTest::newRow("slash") << "a/b" << int(CreateOutcome::NotCreated);
        QTest::newRow("backslash") << "a\\b" << int(CreateOutcome::NotCreated);
        QTest::newRow("parent") << ".." << int(CreateOutcome::NotCreated);
        QTest::newRow("dot") << "." << int(CreateOutcome::NotCreated);
        QTest::newRow("escape upward") << "../../evil" << int(CreateOutcome::NotCreated);
        QTest::newRow("control character") << "a\tb" << int(CreateOutcome::NotCreated);
        // A plain file of that name gives NotCreated, not AlreadyExists, which is kept for
        // folders.
        QTest::newRow("plain file of that name") << "file.txt" << int(CreateOutcome::NotCreated);
    }

    void configurationNames()
    {
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QTemporaryDir exe;
        const QString projects = exe.filePath("PROJECTS");
        QVERIFY(QDir().mkpath(projects + "/Existing"));
        QVERIFY(writeFile(projects + "/file.txt", "x"));
        // The program folder is listed before the call so that the last check can prove nothing
        // was created beside PROJECTS.
        const QStringList before = QDir(exe.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QCOMPARE(int(createConfiguration(projects, name)), outcome);
        if (outcome == int(CreateOutcome::Created)) {
            // A created configuration gets a bin folder and no files at all.
            QVERIFY(QFileInfo(projects + "/" + name + "/bin").isDir());
            QCOMPARE(QDir(projects + "/" + name).entryList(QDir::Files), QStringList());
        }
        // Nothing ever appears outside PROJECTS.
        QCOMPARE(QDir(exe.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void listingAndSearch()
    {
        QTemporaryDir exe;
        const QString projects = exe.filePath("PROJECTS");
        for (const char *name : {"beta", "Alpha", "gamma"})
            QVERIFY(QDir().mkpath(projects + "/" + name));
        // A plain file in PROJECTS must be left out of the list of configuration names.
        QVERIFY(writeFile(projects + "/plain file", "x"));
        const QStringList names = ::configurationNames(projects);
        // The names come back sorted, with the plain file missing.
        QCOMPARE(names, (QStringList{"Alpha", "beta", "gamma"}));
        // Lookup ignores letter case (ALPHA finds index 0, Gamma finds 2) and gives -1 for both an
        // unknown name and an empty one.
        QCOMPARE(indexOfConfiguration(names, "ALPHA"), 0);
        QCOMPARE(indexOfConfiguration(names, "Gamma"), 2);
        QCOMPARE(indexOfConfiguration(names, "delta"), -1);
        QCOMPARE(indexOfConfiguration(names, ""), -1);
        // The name of a configuration is its folder's name under PROJECTS; an empty path gives an
        // empty name.
        QCOMPARE(configurationNameOf(projects, projects + "/beta"), QStringLiteral("beta"));
        QCOMPARE(configurationNameOf(projects, QString()), QString());
    }
};

// GUI-less main, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
