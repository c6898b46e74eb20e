// How the program keeps a configuration's files when commands meet, are
// killed or are pointed at the wrong kind of file: the safe writer's targets,
// the bounded reader's inputs, the transaction of several files and the
// configuration's lock.

#include "CfxtoolRun.h"
#include "FolderEntries.h"
#include "TestFiles.h"
#include "common/FileAccess.h"
#include "common/FileTransaction.h"
#include "compiler/ImageCompiler.h"
#include "language/LanguageTable.h"
#include "model/ConfigurationAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The three table files every configuration here holds. Several checks compare entriesUnder's
// result with this list as it stands, so its order must match the order that listing gives.
const QStringList TableFiles{"CAN_Rec_Frames.xml", "CAN_Send_Frames.xml", "OPC_UA_Server.xml"};

// A FIFO, a character device like /dev/null or /dev/zero, a socket, a folder
// or a link to a file elsewhere at `path`. True when it was made.
bool makeNode(const QString &kind, const QString &path, const QString &elsewhere = {})
{
    // Any kind not named below falls through to false, so a mistyped kind in a data table makes
    // the caller's QVERIFY fail.
    const QByteArray p = QFile::encodeName(path);
    if (kind == "fifo")
        return ::mkfifo(p.constData(), 0600) == 0;
    if (kind == "null device")
        return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == "zero device")
        return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    if (kind == "folder")
        return QDir().mkdir(path);
    // The link's target is first written in another folder with "outside", so a test can later
    // tell whether a write went through the link into it.
    if (kind == "link")
        return writeFile(elsewhere, "outside") && QFile::link(elsewhere, path);
    if (kind == "socket") {
        // Binding a Unix socket to a path is what leaves a socket node in the file system; the
        // node stays after the descriptor is closed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zero-filled, so a path shorter than sun_path keeps at least one
        // terminating zero byte; a path that long or longer is refused.
        if (fd < 0 || size_t(p.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    return false;
}

// The file type of `path` itself, as lstat gives it.
mode_t typeOf(const QString &path)
{
    struct stat st {};
    // lstat does not follow links, so a link reports S_IFLNK rather than its target's type; a path
    // that cannot be examined, such as a missing one, gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A configuration holding the fixture tables.
void copyTables(const QString &folder)
{
    // Each table gets the fixture's bytes, so later checks can compare a table with readFixture to
    // show it was left untouched.
    for (const QString &name : TableFiles)
        QVERIFY(writeFile(QDir(folder).filePath(name), readFixture("tables/" + name)));
}

QByteArray englishText(int index)
{
    // A freshly reset table supplies the text; its UTF-8 bytes are what the tests look for in a
    // command's standard error.
    LanguageTable texts;
    texts.reset();
    return texts.text(index).toUtf8();
}

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    // Every test that runs cfxtool needs the built tool in CFX_RUNTIME_DIR; a failure in
    // initTestCase stops the run before any test starts.
    void initTestCase() { QVERIFY(QFileInfo::exists(CFX_RUNTIME_DIR "/cfxtool")); }

    // Whatever stands at an output's place that is not a regular file or link stays as it was.
    void writerRefusesWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        // A link is not among these kinds: the writer replaces a link, as commandOutputs shows.
        for (const char *kind : {"fifo", "null device", "socket", "folder"})
            QTest::newRow(kind) << kind;
    }
    void writerRefusesWhatIsNotAFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath("out");
        QVERIFY(makeNode(kind, target));
        const mode_t before = typeOf(target);
        // saveFileAtomically returns a message on failure and nothing on success, so a refusal
        // must come with a non-empty message.
        const auto failure = saveFileAtomically(target, "bytes");
        QVERIFY(failure && !failure->isEmpty());
        QCOMPARE(typeOf(target), before);
        // "out" must be the only entry, so the refused write left no temporary file beside its
        // target.
        QCOMPARE(entriesUnder(dir.path()), QStringList{"out"});
    }

    // Never more than the readers accept: the old file stays byte for byte.
    void writerRefusesMoreThanReadersAccept()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("OPC_UA_Server.xml");
        QVERIFY(writeFile(target, "old"));
        // One byte over MaxFileBytes must fail without touching the old file; the 1024-byte write
        // that follows must succeed, so the refusal came from the size and not from the target.
        QVERIFY(saveFileAtomically(target, QByteArray(MaxFileBytes + 1, 'x')).has_value());
        QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY(!saveFileAtomically(target, QByteArray(1024, 'x')).has_value());
    }

    // export-csv and report at every kind of target: a link is replaced (its
    // target kept), anything else that is not a regular file is refused.
    void commandOutputs_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        // Two commands times five kinds give 10 rows; only the two link rows expect a written
        // file.
        for (const char *command : {"export-csv", "report"}) {
            for (const char *kind : {"fifo", "null device", "socket", "folder"})
                QTest::addRow("%s, %s", command, kind) << command << kind << false;
            QTest::addRow("%s, link", command) << command << "link" << true;
        }
    }
    void commandOutputs()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(bool, written);
        QTemporaryDir configuration;
        QTemporaryDir elsewhere;
        copyTables(configuration.path());
        QTemporaryDir out;
        const QString target = out.filePath("out");
        // For the link kind the victim file in the other folder is the link's target; for the
        // other kinds that path is not used.
        QVERIFY(makeNode(kind, target, elsewhere.filePath("victim")));
        const mode_t before = typeOf(target);
        // report takes the output path right after the folder, while export-csv takes the table
        // name "opcua" before it.
        const QStringList args = command == "report" ? QStringList{"report", configuration.path(), target}
                                                     : QStringList{"export-csv", configuration.path(), "opcua", target};
        const CfxtoolRun r = cfxtool(args, 60000);
        if (written) {
            QVERIFY2(r.exitCode == 0, r.err.constData());
            // The target must now be a regular file in place of the link, and the victim must
            // still hold "outside", so the command did not write through the link.
            QCOMPARE(typeOf(target), mode_t(S_IFREG));
            QCOMPARE(readFile(elsewhere.filePath("victim")), QByteArray("outside"));
        } else {
            // A refusal exits 1 with a message and leaves the node's type as it was.
            QCOMPARE(r.exitCode, 1);
            QVERIFY(!r.err.isEmpty());
            QCOMPARE(typeOf(target), before);
        }
        // In both cases "out" must be the only entry, so neither a refused nor a successful
        // command leaves a temporary file in the output folder.
        QCOMPARE(entriesUnder(out.path()), QStringList{"out"});
    }

    // `-` is standard output; nothing is written into the folder.
    void dashIsStandardOutput_data()
    {
        QTest::addColumn<QStringList>("args"); // DIR is added after the command
        QTest::addColumn<QByteArray>("begins");
        QTest::newRow("export-csv") << QStringList{"export-csv", "opcua", "-"} << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("report") << QStringList{"report", "-"} << QByteArray("%PDF-");
    }
    void dashIsStandardOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, begins);
        QTemporaryDir configuration;
        copyTables(configuration.path());
        // Inserting at index 1 puts the folder right after the command, e.g. {"report", DIR, "-"}
        // or {"export-csv", DIR, "opcua", "-"}.
        args.insert(1, configuration.path());
        const CfxtoolRun r = cfxtool(args, 60000);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.out.startsWith(begins));
        QVERIFY(!QFileInfo::exists(configuration.filePath("-")));
        // The folder must hold exactly the tables afterwards, so no other file was written there
        // either.
        QCOMPARE(entriesUnder(configuration.path()), TableFiles);
    }

    // An export aimed at a file of the configuration itself leaves it byte for byte.
    void exportOntoTheConfigurationRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("throughALink");
        // Three tables plus ParGen.xml, each with both commands, make 8 rows; the link row adds a
        // ninth.
        for (const QString &file : TableFiles + QStringList{"ParGen.xml"}) {
            QTest::addRow("export-csv onto %s", qPrintable(file)) << "export-csv" << file << false;
            QTest::addRow("report onto %s", qPrintable(file)) << "report" << file << false;
        }
        QTest::newRow("export-csv through a link") << "export-csv" << "OPC_UA_Server.xml" << true;
    }
    void exportOntoTheConfigurationRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(bool, throughALink);
        QTemporaryDir configuration;
        copyTables(configuration.path());
        // ParGen.xml is written so it exists as a configuration file too; copyTables writes only
        // the three tables.
        QVERIFY(writeFile(configuration.filePath("ParGen.xml"), "<Par_Gen/>"));
        const QByteArray before = readFile(configuration.filePath(file));
        QTemporaryDir other;
        QString target = configuration.filePath(file);
        if (throughALink) {
            // Through a link the target lies in another folder but resolves to the configuration's
            // own file, so the refusal must see through the link.
            target = other.filePath("table.csv");
            QVERIFY(QFile::link(configuration.filePath(file), target));
        }
        const CfxtoolRun r = command == "report" ? cfxtool({"report", configuration.path(), target}, 60000)
                                                 : cfxtool({"export-csv", configuration.path(), "opcua", target}, 60000);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("is a file of the configuration itself"), r.err.constData());
        QCOMPARE(readFile(configuration.filePath(file)), before);
    }

    // Inputs that never end or never come are refused at once.
    void inputsThatAreNotFiles_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        // Two commands times two kinds give 4 rows.
        for (const char *command : {"import-csv", "import-dbc"}) {
            for (const char *kind : {"fifo", "zero device"})
                QTest::addRow("%s, %s", command, kind) << command << kind;
        }
    }
    void inputsThatAreNotFiles()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QTemporaryDir configuration;
        copyTables(configuration.path());
        QTemporaryDir in;
        const QString input = in.filePath("input");
        QVERIFY(makeNode(kind, input));
        // import-csv takes the folder, the table and then the input, while import-dbc takes the
        // input before the folder; the 10 s limit is short since the refusal must come at once.
        const CfxtoolRun r = command == "import-csv" ? cfxtool({"import-csv", configuration.path(), "opcua", input}, 10000)
                                                     : cfxtool({"import-dbc", input, configuration.path()}, 10000);
        // Either refusal code passes; any other code is taken as a hang or a crash, as the check's
        // message says.
        QVERIFY2(r.exitCode == 1 || r.exitCode == 2, "the command did not end in time, or crashed");
        QVERIFY(r.err.contains("not a regular file"));
        // The tables must still hold the fixture bytes, so nothing was written before the refusal.
        for (const QString &name : TableFiles)
            QCOMPARE(readFile(configuration.filePath(name)), readFixture("tables/" + name));
    }

    // report says it cannot read what it should show, and exits 2.
    void reportOnUnreadableInput_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind"); // "fifo", or "broken" for a file that is not XML
        // The rows make each of the two images under bin and a table a FIFO, and give one table
        // content that is not XML.
        QTest::newRow("bank1.bin a FIFO") << "bin/bank1.bin" << "fifo";
        QTest::newRow("bank2.bin a FIFO") << "bin/bank2.bin" << "fifo";
        QTest::newRow("a table a FIFO") << "CAN_Rec_Frames.xml" << "fifo";
        QTest::newRow("a table not XML") << "OPC_UA_Server.xml" << "broken";
    }
    void reportOnUnreadableInput()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QTemporaryDir configuration;
        copyTables(configuration.path());
        // The bin folder must exist before a FIFO can be made inside it.
        QVERIFY(QDir().mkpath(configuration.filePath("bin")));
        // mkfifo fails on an existing path and copyTables has already written the tables, so the
        // file is removed first; for the bin files nothing is there yet.
        QFile::remove(configuration.filePath(file));
        if (kind == "fifo")
            QVERIFY(makeNode(kind, configuration.filePath(file)));
        else
            QVERIFY(writeFile(configuration.filePath(file), "<row"));
        QTemporaryDir out;
        const CfxtoolRun r = cfxtool({"report", configuration.path(), out.filePath("report.pdf")}, 10000);
        QCOMPARE(r.exitCode, 2);
        // The message must name the file by its base name, e.g. "bank1.bin" for "bin/bank1.bin".
        QVERIFY2(r.err.contains(QFileInfo(file).fileName().toUtf8()), r.err.constData());
        // A failed report must not leave a PDF at its output path.
        QVERIFY(!QFileInfo::exists(out.filePath("report.pdf")));
    }

    // A change of the three tables stopped dead at each step (as a kill would),
    // then the next access: every file old or every file new, nothing left behind.
    void transactionKilledAtEachStep()
    {
        // Each new content differs from the old one, e.g. "new CAN_Rec_Frames.xml" against "old
        // CAN_Rec_Frames.xml", so every table can be told apart after each stop.
        const auto newFiles = [] {
            QList<QPair<QString, QByteArray>> files;
            for (const QString &name : TableFiles)
                files.append({name, "new " + name.toUtf8()});
            return files;
        }();
        int steps = 0;
        {
            QTemporaryDir dir;
            QVERIFY(!saveConfigurationFiles(dir.path(), newFiles));
            steps = FileTransaction::lastCommitSteps();
        }
        // Two steps per file plus two: 2 × 3 + 2 = 8 for the three tables.
        QCOMPARE(steps, 2 * int(TableFiles.size()) + 2);
        LanguageTable texts;
        texts.reset();
        // stop runs from 0 to steps inclusive; the last value lets the commit run to its end.
        for (int stop = 0; stop <= steps; ++stop) {
            QTemporaryDir dir;
            for (const QString &name : TableFiles)
                QVERIFY(writeFile(dir.filePath(name), "old " + name.toUtf8()));
            // What a single-file write killed before its rename leaves.
            QVERIFY(writeFile(dir.filePath(".OPC_UA_Server.xml.k2j9x0.tmp"), "half"));
            // The commit halts after `stop` steps; the stop is reset to -1 right after the save,
            // before any check can return early, so later saves run whole.
            FileTransaction::stopAfterSteps(stop);
            const auto failure = saveConfigurationFiles(dir.path(), newFiles);
            FileTransaction::stopAfterSteps(-1);
            // A save stopped early reports failure; with stop equal to steps it completes and
            // returns nothing.
            QCOMPARE(failure.has_value(), stop < steps);

            ConfigurationAccess access;
            // Opening for reading is the next access after the stopped change; it must succeed in
            // every case.
            QCOMPARE(access.open(dir.path(), ConfigurationAccess::Read, texts), std::nullopt);
            int olds = 0;
            int news = 0;
            for (const QString &name : TableFiles) {
                olds += readFile(dir.filePath(name)) == "old " + name.toUtf8();
                news += readFile(dir.filePath(name)) == "new " + name.toUtf8();
            }
            // Once the journal is written (after one step per file) the change is made.
            const bool made = stop > int(TableFiles.size());
            QVERIFY2((made ? news : olds) == TableFiles.size(), qPrintable(QString("stopped after %1 steps").arg(stop)));
            // The folder must then hold exactly the tables: neither the planted temporary file nor
            // any file of the transaction remains.
            QCOMPARE(entriesUnder(dir.path()), TableFiles);
        }
    }

    // A target that is not a regular file stops the whole change before anything is written.
    void transactionRefusesBeforeWriting_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "null device", "folder"})
            QTest::newRow(kind) << kind;
    }
    void transactionRefusesBeforeWriting()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("OPC_UA_Server.xml"), "old"));
        QVERIFY(makeNode(kind, dir.filePath("CAN_Send_Frames.xml")));
        // The node stands beside a file that could be written; the refusal must still leave that
        // file "old".
        const auto failure = saveConfigurationFiles(dir.path(), {{"OPC_UA_Server.xml", "new"}, {"CAN_Send_Frames.xml", "new"}});
        QVERIFY(failure.has_value());
        // The message must name the file that is not a regular file.
        QVERIFY2(failure->contains("CAN_Send_Frames.xml"), qPrintable(*failure));
        QCOMPARE(readFile(dir.filePath("OPC_UA_Server.xml")), QByteArray("old"));
        // Only the two original entries remain, so nothing was left behind by the refused change.
        QCOMPARE(entriesUnder(dir.path()), (QStringList{"CAN_Send_Frames.xml", "OPC_UA_Server.xml"}));
    }

    // One writer at a time: the second waits, then refuses with the reason; readers share.
    void oneWriterAtATime()
    {
        QTemporaryDir dir;
        copyTables(dir.path());
        LanguageTable texts;
        texts.reset();
        ConfigurationAccess writer;
        // The writer holds the Change lock until close below.
        QCOMPARE(writer.open(dir.path(), ConfigurationAccess::Change, texts), std::nullopt);
        // Both a second Change and a Read are refused while a Change is held, so a writer keeps
        // readers out too; the 100 ms wait keeps the test short.
        for (const auto mode : {ConfigurationAccess::Change, ConfigurationAccess::Read}) {
            ConfigurationAccess other;
            QCOMPARE(other.open(dir.path(), mode, texts, std::chrono::milliseconds(100)), texts.text(3700));
            QVERIFY(!other.isOpen());
        }
        // cfxtool, as a separate process, meets the same lock: exit 1 with the same text, and the
        // tables unchanged.
        const CfxtoolRun refused = cfxtool({"import-dbc", fixturePath("dbc/clean.dbc"), dir.path()}, 30000);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(englishText(3700)), refused.err.constData());
        for (const QString &name : TableFiles)
            QCOMPARE(readFile(dir.filePath(name)), readFixture("tables/" + name));
        // close releases the lock, so the opens below start from a free folder.
        writer.close();

        ConfigurationAccess first;
        ConfigurationAccess second;
        QCOMPARE(first.open(dir.path(), ConfigurationAccess::Read, texts), std::nullopt);
        // Two Read holders share the folder, but a Change must wait 100 ms and then be refused
        // while they hold it.
        QCOMPARE(second.open(dir.path(), ConfigurationAccess::Read, texts, std::chrono::milliseconds(100)), std::nullopt);
        ConfigurationAccess third;
        QCOMPARE(third.open(dir.path(), ConfigurationAccess::Change, texts, std::chrono::milliseconds(100)), texts.text(3700));
        // The lock is on the folder itself: nothing is left in it.
        QCOMPARE(entriesUnder(dir.path()), TableFiles);
    }

    // A writer that comes while another holds the folder for a moment waits and then goes on.
    void secondWriterWaitsForTheFirst()
    {
        QTemporaryDir dir;
        copyTables(dir.path());
        LanguageTable texts;
        texts.reset();
        // The holder lives on the heap so reset() can destroy it mid-test; that destruction is
        // what lets the waiting import go on.
        auto holder = std::make_unique<ConfigurationAccess>();
        QCOMPARE(holder->open(dir.path(), ConfigurationAccess::Change, texts), std::nullopt);
        QProcess import;
        import.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"), {"import-dbc", fixturePath("dbc/clean.dbc"), dir.path()});
        QVERIFY(import.waitForStarted());
        // waitForFinished returning false after 700 ms shows the import still running, blocked on
        // the held lock rather than refused.
        QVERIFY(!import.waitForFinished(700)); // waiting for the lock
        holder.reset();
        QVERIFY(import.waitForFinished(30000));
        QCOMPARE(import.exitCode(), 0);
        // The receive table must now hold the Doors frame from clean.dbc, so the waiting import
        // did its work once the lock was free.
        QVERIFY(readFile(dir.filePath("CAN_Rec_Frames.xml")).contains("Mnemonic=\"Doors\""));
    }

    // Two importers at once, many times: both changes always arrive.
    void twoImportersLoseNothing()
    {
        // Twenty runs give the two processes many chances to interleave differently; each run
        // starts from an empty folder.
        for (int run = 0; run < 20; ++run) {
            QTemporaryDir dir;
            QProcess doors;
            QProcess lights;
            // The two imports take disjoint frames: this one only the received Doors, the other
            // only the sent Lights; both add variables to the OPC UA table.
            doors.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"),
                        {"import-dbc", fixturePath("dbc/clean.dbc"), dir.path(), "--receive", "Doors", "--send", "none", "--json"});
            lights.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"),
                         {"import-dbc", fixturePath("dbc/clean.dbc"), dir.path(), "--receive", "none", "--send", "Lights", "--json"});
            QVERIFY(doors.waitForFinished(30000) && lights.waitForFinished(30000));
            QCOMPARE(doors.exitCode(), 0);
            QCOMPARE(lights.exitCode(), 0);
            int variables = 0;
            for (QProcess *p : {&doors, &lights})
                variables += int(QJsonDocument::fromJson(p->readAllStandardOutput())["variables"].toArray().size());
            QVERIFY(variables > 0);
            QVERIFY(readFile(dir.filePath("CAN_Rec_Frames.xml")).contains("Mnemonic=\"Doors\""));
            QVERIFY(readFile(dir.filePath("CAN_Send_Frames.xml")).contains("Mnemonic=\"Lights\""));
            // One "<row " per variable: had one import overwritten the other's OPC UA rows, the
            // count would fall short of the sum.
            QCOMPARE(int(readFile(dir.filePath("OPC_UA_Server.xml")).count("<row ")), variables);
        }
    }

    // A CSV import beside a database import: the CSV rows always stay.
    void csvImportBesideDatabaseImport()
    {
        QTemporaryDir source;
        copyTables(source.path());
        QTemporaryDir in;
        const QString csvPath = in.filePath("variables.csv");
        // The CSV comes from the fixture tables, exported once before the runs.
        QCOMPARE(cfxtool({"export-csv", source.path(), "opcua", csvPath}).exitCode, 0);
        const QByteArray csv = readFile(csvPath);
        for (int run = 0; run < 20; ++run) {
            QTemporaryDir dir;
            QProcess table;
            QProcess database;
            table.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"), {"import-csv", dir.path(), "opcua", csvPath});
            database.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"), {"import-dbc", fixturePath("dbc/clean.dbc"), dir.path()});
            QVERIFY(table.waitForFinished(30000) && database.waitForFinished(30000));
            QCOMPARE(table.exitCode(), 0);
            QCOMPARE(database.exitCode(), 0);
            const CfxtoolRun after = cfxtool({"export-csv", dir.path(), "opcua", "-"});
            QCOMPARE(after.exitCode, 0);
            // The export must begin with the imported CSV's bytes, so the CSV rows survived the
            // concurrent database import; rows the database import added may follow.
            QVERIFY(after.out.startsWith(csv));
            QVERIFY(readFile(dir.filePath("CAN_Rec_Frames.xml")).contains("Mnemonic=\"Doors\""));
        }
    }

    // A compile beside an import, many times: the images are those of the tables before or after, never a mix.
    void compileBesideImport()
    {
        for (int run = 0; run < 20; ++run) {
            QTemporaryDir dir;
            copyTables(dir.path());
            // The images for the fixture tables, computed in this process before the import
            // starts.
            const CompiledImages before = compileFolder(dir.path());
            QVERIFY(before.ok);
            QProcess import;
            QProcess compile;
            import.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"),
                         {"import-dbc", fixturePath("dbc/clean.dbc"), dir.path(), "--receive", "all", "--send", "Lights"});
            compile.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"), {"compile", dir.path()});
            QVERIFY(import.waitForFinished(30000) && compile.waitForFinished(30000));
            QCOMPARE(import.exitCode(), 0);
            QCOMPARE(compile.exitCode(), 0);
            const CompiledImages after = compileFolder(dir.path());
            QVERIFY(after.ok);
            // The import must change bank2, or a before-or-after check could not tell the two
            // apart.
            QVERIFY(after.bank2 != before.bank2);
            const QByteArray bank1 = readFile(dir.filePath("bin/bank1.bin"));
            const QByteArray bank2 = readFile(dir.filePath("bin/bank2.bin"));
            // The images the compile command wrote must be a whole pair, both from before or both
            // from after, never bank1 of one with bank2 of the other.
            QVERIFY2((bank1 == before.bank1 && bank2 == before.bank2) || (bank1 == after.bank1 && bank2 == after.bank2),
                     qPrintable(QString("run %1").arg(run)));
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
