// The two ways the program keeps its files: a portable folder holds
// everything beside the program; an installed program, in a folder it may not
// write, keeps its settings and the user's files in the user's home folder and
// reads the shipped languages from its share folder.

#include "TestSupport.h"

#include "app/Configurations.h"
#include "common/ProgramFolders.h"
#include "compiler/ImageCompiler.h"
#include "model/CommunicationSettings.h"
#include "shell/MainWindow.h"
#include "shell/OptionsDialog.h"
#include "update/UpdateJob.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

namespace {

// Program name handed to ProgramFolders; the expected paths end with it, e.g. home() +
// "/.config/Marquetor" for settings.
const QString Name = QStringLiteral("Marquetor");

// Every file and folder under `root`, with its size, for "nothing changed here".
QStringList contentsOf(const QString &root)
{
    // Each entry reads "relative/path size"; hidden and system entries count too, so a stray
    // dotfile written into the prefix would show up.
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        all << QDir(root).relativeFilePath(it.filePath()) + u' ' + QString::number(it.fileInfo().size());
    }
    // Sorted so two listings of the same tree compare equal whatever order the iterator visits
    // them in.
    all.sort();
    return all;
}

void makeReadOnly(const QString &root, bool readOnly)
{
    // Read-only keeps read and search rights but drops write, so nothing can be added, removed or
    // renamed in any folder; restoring gives the owner full rights again.
    const auto rights = readOnly ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                 : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Only folders are changed, subfolders first and the root last; files keep their own rights.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), rights);
    QFile::setPermissions(root, rights);
}

} // namespace

class TestInstalled : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Valid only after init() has made m_home for the running case.
    QString home() const { return m_home->path(); }

private slots:
    // Each case gets a home folder of its own; the XDG variables would point elsewhere.
    void init()
    {
        // Replacing the pointer destroys the previous case's folder, so no case sees another's
        // home.
        m_home = std::make_unique<QTemporaryDir>();
        // With both XDG variables unset the installed folders fall under HOME, which modeOfFolder
        // checks literally.
        qputenv("HOME", home().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }

    void modeOfFolder_data()
    {
        QTest::addColumn<QString>("fileBeside");
        QTest::addColumn<bool>("portable");
        // Either a "portable" marker or a settings file named exactly Marquetor.xml makes the
        // folder portable; the lower-case name does not, and an empty folder means installed.
        QTest::newRow("marker") << "portable" << true;
        QTest::newRow("settings of a portable folder") << "Marquetor.xml" << true;
        QTest::newRow("another settings file") << "marquetor.xml" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void modeOfFolder()
    {
        QFETCH(QString, fileBeside);
        QFETCH(bool, portable);
        QTemporaryDir program;
        // The "nothing" row has an empty name and writes no file.
        if (!fileBeside.isEmpty())
            QVERIFY(writeFile(program.filePath(fileBeside), ""));
        const ProgramFolders f = ProgramFolders::of(program.path(), Name);
        QCOMPARE(f.portable, portable);
        QCOMPARE(f.program, program.path());
        if (portable) {
            // In portable mode settings, data, shipped languages and helpers all sit in the
            // program folder itself.
            for (const QString &folder : {f.settings, f.data, f.shipped, f.helpers})
                QCOMPARE(folder, program.path());
        } else {
            QCOMPARE(f.settings, home() + "/.config/Marquetor");
            QCOMPARE(f.data, home() + "/.local/share/Marquetor");
        }
    }

    void installedPrefix_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("shipped");
        QTest::addColumn<QString>("helpers");
        // Shipped and helper folders hang off the prefix above the program folder: /usr/bin gives
        // /usr, then share/marquetor and lib/marquetor; the updater's own lib/marquetor folder
        // maps to the same /usr prefix, and a trailing slash changes nothing.
        QTest::newRow("/usr/bin") << "/usr/bin" << "/usr/share/marquetor" << "/usr/lib/marquetor";
        QTest::newRow("the updater's folder") << "/usr/lib/marquetor" << "/usr/share/marquetor" << "/usr/lib/marquetor";
        QTest::newRow("another prefix") << "/opt/tools/bin/" << "/opt/tools/share/marquetor" << "/opt/tools/lib/marquetor";
        QTest::newRow("a lib folder of someone else") << "/opt/lib/other" << "/opt/lib/share/marquetor" << "/opt/lib/lib/marquetor";
    }
    void installedPrefix()
    {
        QFETCH(QString, program);
        QFETCH(QString, shipped);
        QFETCH(QString, helpers);
        const ProgramFolders f = ProgramFolders::installedAt(program, Name);
        QVERIFY(!f.portable);
        QCOMPARE(f.shipped, shipped);
        QCOMPARE(f.helpers, helpers);
    }

    // Set XDG variables win over HOME; init() unsets them again before the next case.
    void followsXdgFolders()
    {
        QTemporaryDir xdg;
        qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", xdg.filePath("data").toLocal8Bit());
        const ProgramFolders f = ProgramFolders::of(xdg.filePath("bin"), Name);
        QCOMPARE(f.settings, xdg.filePath("config/Marquetor"));
        QCOMPARE(f.data, xdg.filePath("data/Marquetor"));
    }

    // A whole session of an installed program, then a second start: nothing is
    // written beside the program, everything the user makes is found again.
    void installedSession()
    {
        QTemporaryDir prefix;
        const QDir root(prefix.path());
        // An installed layout: bin for the program, lib/marquetor for helpers,
        // share/marquetor/LANGUAGE filled with the languages shipped beside the test build.
        QVERIFY(root.mkpath("bin") && root.mkpath("lib/marquetor") && root.mkpath("share/marquetor/LANGUAGE"));
        for (const QFileInfo &file : QDir(CFX_RUNTIME_DIR "/LANGUAGE").entryInfoList(QDir::Files))
            QVERIFY(QFile::copy(file.filePath(), root.filePath("share/marquetor/LANGUAGE/" + file.fileName())));
        // The user's own languages: a new one, and a file that wins over a shipped one.
        const QString data = home() + "/.local/share/Marquetor";
        QVERIFY(QDir().mkpath(data + "/LANGUAGE"));
        // Klingon.lng exists only in the user's folder; the user's Italiano.lng has the same name
        // as a shipped one, and the later "Inizio mio" label shows the user's copy is the one
        // read.
        QVERIFY(writeFile(data + "/LANGUAGE/Klingon.lng", "STR0 = Qapla"));
        QVERIFY(writeFile(data + "/LANGUAGE/Italiano.lng", "STR0 = Inizio mio"));
        // Snapshot taken before the prefix is locked; the final comparison proves the session left
        // the prefix untouched.
        const QStringList shipped = contentsOf(prefix.path());
        makeReadOnly(prefix.path(), true);

        // No marker and no settings file beside bin, so this resolves to installed mode.
        const ProgramFolders folders = ProgramFolders::of(root.filePath("bin"), Name);
        QVERIFY(!folders.portable);
        {
            ModalScript modal;
            MainWindow main(folders);
            const ProgramState &s = main.state();
            // Opening the window is enough to create the user's PROJECTS, MASTER and LANGUAGE
            // folders under the data folder.
            for (const QString &folder : {QStringLiteral("PROJECTS"), QStringLiteral("MASTER"), QStringLiteral("LANGUAGE")})
                QVERIFY2(QFileInfo(data + u'/' + folder).isDir(), qPrintable(folder));
            QCOMPARE(s.settingsFile(), home() + "/.config/Marquetor/Marquetor.xml");
            QCOMPARE(s.updateJobFile(), data + "/Ethernet_Update.xml");
            QCOMPARE(s.updaterProgram(), root.filePath("lib/marquetor/Ethernet_Update"));

            // The options list the user's and the shipped languages once each.
            OptionsDialog &options = *main.optionsDialog();
            // Both folders hold an Italiano.lng, yet it must be listed only once.
            options.listLanguages();
            QStringList listed = options.languageFiles;
            listed.sort();
            QCOMPARE(listed, QStringList({"Deutsch.lng", "English.lng", "Italiano.lng", "Klingon.lng"}));
            // Run when the options dialog opens: clicks the visible slot labelled Italiano, then
            // OK, and hands back the dialog's result.
            modal.onDialog = [&options](QDialog &) -> int {
                for (QToolButton *b : options.m_slots) {
                    if (b->isVisible() && b->text() == QLatin1String("Italiano"))
                        QTest::mouseClick(b, Qt::LeftButton);
                }
                QTest::mouseClick(options.Btn_OK, Qt::LeftButton);
                return options.result();
            };
            // Opens the options dialog, which the script above answers; language and labels are
            // checked right after.
            click(main, "Btn_Opz");
            QCOMPARE(s.language, QStringLiteral("Italiano"));
            QCOMPARE(labelText(main, "L_Begin"), QStringLiteral("Inizio mio"));

            // A configuration, compiled, and the job for the updater.
            QCOMPARE(createConfiguration(s.projectsFolder, "Plant A"), CreateOutcome::Created);
            // The configuration is looked up by name in the projects folder under the user's data
            // folder.
            main.context().state.openConfiguration("Plant A");
            QCOMPARE(s.configurationPath, data + "/PROJECTS/Plant A");
            const CompileOutcome compiled = compileConfiguration(s.configurationPath);
            QVERIFY2(compiled.ok, qPrintable(compiled.message));
            QVERIFY(QFileInfo(data + "/PROJECTS/Plant A/bin/bank1.bin").isFile());
            UpdateJobInput job;
            job.addressFields = {"127", "0", "0", "1"};
            job.masterPath = s.masterFolder;
            job.projectPath = s.configurationPath;
            QVERIFY(!saveUpdateJob(s.updateJobFile(), job));
            QVERIFY(QFileInfo(data + "/Ethernet_Update.xml").isFile());
            // Settings go to ~/.config/Marquetor, the only place written besides the data folder.
            QVERIFY(main.saveSettings());
        }
        // The window's scope has ended, so the file read here is what it left behind.
        const QByteArray settings = readFile(home() + "/.config/Marquetor/Marquetor.xml");
        QVERIFY(settings.contains("<language>Italiano</language>"));
        QVERIFY(settings.contains("<projectname>Plant A</projectname>"));

        // Started again: the configuration and the language are back.
        {
            ModalScript modal;
            // A fresh window on the same folders must restore the configuration and language from
            // the saved settings.
            MainWindow again(folders);
            QCOMPARE(again.state().configurationPath, data + "/PROJECTS/Plant A");
            QCOMPARE(labelText(again, "L_Begin"), QStringLiteral("Inizio mio"));
        }
        // Write rights come back first so the listing compares like for like and QTemporaryDir can
        // remove the prefix.
        makeReadOnly(prefix.path(), false);
        QCOMPARE(contentsOf(prefix.path()), shipped);
    }

    // A portable folder made before the marker existed stays portable.
    void settingsFileKeepsFolderPortable()
    {
        ProgramFolder exe;
        // Without the marker only the old settings file can keep this folder portable.
        QVERIFY(QFile::remove(exe.filePath("portable")));
        exe.write("Marquetor.xml", "<Conf_Settings><language>English</language></Conf_Settings>");
        {
            ModalScript modal;
            MainWindow main(ProgramFolders::of(exe.path(), Name));
            QCOMPARE(main.state().projectsFolder, exe.filePath("PROJECTS"));
            QVERIFY(main.saveSettings());
        }
        QVERIFY(QFileInfo(exe.filePath("PROJECTS")).isDir());
        // Staying portable means neither home folder is ever created.
        QVERIFY(!QFileInfo::exists(home() + "/.config/Marquetor"));
        QVERIFY(!QFileInfo::exists(home() + "/.local/share/Marquetor"));
    }

    // cfxtool takes configurations by path in either mode; its default firmware
    // image is among the user's files when installed.
    void cfxtoolFirmwareInHome()
    {
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath("bin"));
        const QString tool = prefix.filePath("bin/cfxtool");
        // A copy in a bare prefix bin folder, with nothing beside it, runs in installed mode.
        QVERIFY(QFile::copy(CFX_RUNTIME_DIR "/cfxtool", tool));
        QTemporaryDir configuration;
        CommunicationSettings settings;
        settings.ntpPollTime = QStringLiteral("60");
        QVERIFY(!saveParGen(configuration.filePath("ParGen.xml"), settings));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME points at this case's home and XDG_DATA_HOME is removed, so the default firmware
        // image must be looked for under home()/.local/share/Marquetor/MASTER.
        env.insert("HOME", home());
        env.remove("XDG_DATA_HOME");
        p.setProcessEnvironment(env);
        // MASTER holds no firmware image, so the update must fail and name the path it expected.
        p.start(tool, {"update", configuration.path(), "--device", "127.0.0.1:9", "--mode", "firmware", "--no-ping"});
        QVERIFY(p.waitForFinished(60000));
        // The outcome line names the missing image.
        const QString errors = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(errors.contains(home() + "/.local/share/Marquetor/MASTER/ImgX4410.sim"), qPrintable(errors));
        QVERIFY(p.exitCode() != 0);
    }
};

QTEST_MAIN(TestInstalled)
#include "test_installed.moc"
