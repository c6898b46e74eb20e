// Every file the program writes, against a folder it may not write, a folder
// in the file's place and a full disk: the old file stays whole, the caller
// gets the system's reason, and the next write works. A folder that refuses
// new files but holds a writable file gets that file written in place; the
// image pair is never written in place.

#include "compiler/ImageCompiler.h"
#include "FolderEntries.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "model/CommunicationSettings.h"
#include "app/Settings.h"
#include "app/ProgramState.h"
#include "update/UpdateJob.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Writer = std::function<std::optional<QString>(const QString &folder)>;
Q_DECLARE_METATYPE(Writer)

namespace {

// Each writer writes into `folder` and names the files it replaces.
struct FileWriter
{
    QStringList files;
    Writer write;
};

QMap<QString, FileWriter> writers()
{
    ProgramState settings;
    settings.configurationName = "Plant A";
    CommunicationSettings parGen;
    parGen.ntpPollTime = "60";
    UpdateJobInput job;
    job.addressFields = {"127", "0", "0", "1"};
    job.masterPath = "/opt/MASTER";
    job.projectPath = "/opt/PROJECTS/Plant A";
    const CompiledImages images = compileTexts({});
    auto tableWriter = [](const char *name, const TableFormat &format) {
        RuleTable table = format.emptyTable();
        table.setText(1, format.keyColumn, QStringLiteral("1"));
        return FileWriter{{QLatin1String(name)}, [name, &format, table](const QString &f) {
                              return saveTable(f + u'/' + QLatin1String(name), table, format);
                          }};
    };

    return {
        {"settings", {{"Marquetor.xml"}, [settings](const QString &f) { return writeSettings(f + "/Marquetor.xml", settings); }}},
        {"communication parameters",
         {{"ParGen.xml"}, [parGen](const QString &f) { return saveParGen(f + "/ParGen.xml", parGen); }}},
        {"update job", {{"Ethernet_Update.xml"}, [job](const QString &f) { return saveUpdateJob(f + "/Ethernet_Update.xml", job); }}},
        // The pair is written into a new folder beside bin: the configuration folder is what it writes.
        {"images", {{"bin/bank1.bin", "bin/bank2.bin"}, [images](const QString &f) { return writeImagePair(f + "/bin", images.bank1, images.bank2); }}},
        {"OPC UA variables", tableWriter("OPC_UA_Server.xml", OpcUa::format())},
        {"receive frames", tableWriter("CAN_Rec_Frames.xml", receiveFrames().format)},
        {"send frames", tableWriter("CAN_Send_Frames.xml", sendFrames().format)},
    };
}

void writeOld(const QString &folder, const QStringList &files)
{
    for (const QString &name : files) {
        QVERIFY(writeFile(folder + "/" + name, "old contents of " + name.toUtf8()));
    }
}

void checkOldKept(const QString &folder, const QStringList &files)
{
    for (const QString &name : files)
        QCOMPARE(readFile(folder + "/" + name), "old contents of " + name.toUtf8());
}

// Runs the writer with the rights of an ordinary user: as root, in a child
// process that gives its rights up, since root writes into any folder.
// True when the writer failed and said why.
bool failsWithReasonUnprivileged(const Writer &write, const QString &folder)
{
    if (geteuid() != 0) {
        const auto error = write(folder);
        return error.has_value() && !error->isEmpty();
    }
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const auto error = write(folder);
        _exit(error.has_value() && !error->isEmpty() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The files and the folders that hold them.
QStringList expectedEntries(const QStringList &files)
{
    QStringList out = files;
    for (const QString &f : files) {
        if (QFileInfo(f).path() != "." && !out.contains(QFileInfo(f).path()))
            out << QFileInfo(f).path();
    }
    out.sort();
    return out;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A write past the file-size limit then fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    // A folder that refuses new files: a writable file in it is written in
    // place; a read-only file is not written; the pair is never written in place.
    void readOnlyFolder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<Writer>("write");
        QTest::addColumn<bool>("filesWritable");
        const auto all = writers();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            for (bool writable : {true, false}) {
                QTest::addRow("%s, %s files", qPrintable(it.key()), writable ? "writable" : "read-only")
                    << it.value().files << it.value().write << writable;
            }
        }
    }
    void readOnlyFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(Writer, write);
        QFETCH(bool, filesWritable);
        QTemporaryDir dir;
        writeOld(dir.path(), files);
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::ExeOther;
        const QFile::Permissions fileRights = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                              | (filesWritable ? QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther : QFile::Permissions());
        for (const QString &name : files) {
            QFile::setPermissions(dir.filePath(name), fileRights);
            QFile::setPermissions(QFileInfo(dir.filePath(name)).path(), readOnly);
        }
        QFile::setPermissions(dir.path(), readOnly);
        const bool refused = failsWithReasonUnprivileged(write, dir.path());
        for (const QString &name : files) {
            QFile::setPermissions(QFileInfo(dir.filePath(name)).path(), readOnly | QFile::WriteOwner);
            QFile::setPermissions(dir.filePath(name), fileRights | QFile::WriteOwner);
        }
        QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);

        const bool inPlace = filesWritable && files.size() == 1;
        QCOMPARE(refused, !inPlace);
        if (inPlace)
            QVERIFY(readFile(dir.filePath(files.first())) != "old contents of " + files.first().toUtf8());
        else
            checkOldKept(dir.path(), files);
        QCOMPARE(entriesUnder(dir.path()), expectedEntries(files));
        QVERIFY(!write(dir.path()).has_value()); // and the program goes on working
    }

    // Writing in place never goes through a link: with the folder closed to
    // new files, a link at the target to a writable file elsewhere is refused.
    void readOnlyFolderWithALink_data() { addWriters(); }
    void readOnlyFolderWithALink()
    {
        QFETCH(QStringList, files);
        QFETCH(Writer, write);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("victim");
        QVERIFY(writeFile(victim, "outside"));
        const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                       | QFile::ReadOther | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(victim, all));
        QVERIFY(QFile::setPermissions(elsewhere.path(), all | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        for (const QString &name : files) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(name).path()));
            QVERIFY(QFile::link(victim, dir.filePath(name)));
        }
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::ExeOther;
        for (const QString &name : files)
            QFile::setPermissions(QFileInfo(dir.filePath(name)).path(), readOnly);
        QFile::setPermissions(dir.path(), readOnly);
        const bool refused = failsWithReasonUnprivileged(write, dir.path());
        for (const QString &name : files)
            QFile::setPermissions(QFileInfo(dir.filePath(name)).path(), readOnly | QFile::WriteOwner);
        QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
        QVERIFY(refused);
        QCOMPARE(readFile(victim), QByteArray("outside"));
        for (const QString &name : files)
            QVERIFY(QFileInfo(dir.filePath(name)).isSymLink());
    }

    void folderInThePlace_data() { addWriters(); }
    void folderInThePlace()
    {
        QFETCH(QStringList, files);
        QFETCH(Writer, write);
        QTemporaryDir dir;
        writeOld(dir.path(), files);
        // The last file's place is taken by a folder: for the images the pair must stay as it was.
        QFile::remove(dir.filePath(files.last()));
        QVERIFY(QDir(dir.path()).mkdir(files.last()));
        const auto error = write(dir.path());
        QVERIFY(error.has_value() && !error->isEmpty());
        QVERIFY(QFileInfo(dir.filePath(files.last())).isDir());
        checkOldKept(dir.path(), files.mid(0, files.size() - 1));
        QVERIFY(QDir(dir.filePath(files.last())).removeRecursively());
        QVERIFY(!write(dir.path()).has_value());
    }

    // A disk that fills up at every possible point of the write.
    void fullDisk_data() { addWriters(); }
    void fullDisk()
    {
        QFETCH(QStringList, files);
        QFETCH(Writer, write);
        QTemporaryDir dir;
        writeOld(dir.path(), files);
        rlimit original{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &original) == 0);
        int failures = 0;
        bool saved = false;
        for (rlim_t limit = 0; limit <= 300000 && !saved; limit = limit < 64 ? limit + 1 : limit * 2) {
            rlimit small = original;
            small.rlim_cur = limit;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
            const auto error = write(dir.path());
            QVERIFY(setrlimit(RLIMIT_FSIZE, &original) == 0);
            if (error) {
                ++failures;
                QVERIFY(!error->isEmpty());
                checkOldKept(dir.path(), files);
            } else {
                saved = true;
            }
        }
        QVERIFY(failures > 0);
        QVERIFY(saved);
        for (const QString &name : files)
            QVERIFY(readFile(dir.filePath(name)) != "old contents of " + name.toUtf8());
        // No temporary file or folder is left behind by the failed attempts.
        QCOMPARE(entriesUnder(dir.path()), expectedEntries(files));
    }

private:
    void addWriters()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<Writer>("write");
        const auto all = writers();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.value().files << it.value().write;
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
