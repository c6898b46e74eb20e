// Configurations made by someone else: links planted where the program
// writes, a kill at every step of writing the image pair, and a FIFO where an
// image should be. Nothing outside the configuration changes, the pair is
// always whole, and nothing blocks.

#include "compiler/ImageInspector.h"
#include "FolderEntries.h"
#include "compiler/ImagePair.h"
#include "compiler/ImageCompiler.h"
#include "model/CommunicationSettings.h"
#include "app/Settings.h"
#include "app/ProgramState.h"
#include "update/UpdateJob.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Write = std::function<std::optional<QString>(const QString &configuration)>;

CompiledImages imagesWithNtp(const QByteArray &ntp)
{
    ConfigurationTexts texts;
    texts.parGen = "<Par_Gen><NTP_Server_URL>" + ntp + "</NTP_Server_URL></Par_Gen>";
    return compileTexts(texts);
}

// The writers of the files the program keeps in a configuration and beside itself.
QMap<QString, QPair<QString, Write>> fileWriters()
{
    ProgramState settings;
    settings.configurationName = "Plant A";
    UpdateJobInput job;
    job.addressFields = {"127", "0", "0", "1"};
    return {
        {"settings", {"Marquetor.xml", [settings](const QString &f) { return writeSettings(f + "/Marquetor.xml", settings); }}},
        {"communication parameters", {"ParGen.xml", [](const QString &f) { return saveParGen(f + "/ParGen.xml", CommunicationSettings()); }}},
        {"update job", {"Ethernet_Update.xml", [job](const QString &f) { return saveUpdateJob(f + "/Ethernet_Update.xml", job); }}},
    };
}

const QByteArray Outside = "a file outside the configuration";

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    // A link at the place of a file: the link is replaced, its target kept byte for byte.
    void linkAtTheTarget_data()
    {
        QTest::addColumn<QString>("link");   // relative to the configuration
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<QString>("writer"); // "images" or one of fileWriters()
        QStringList places{"bin/bank1.bin", "bin/bank2.bin", "bin/bank1.bin.new", "bin/bank2.bin.new", "bin/bank1.bin.old"};
        for (const QString &place : places) {
            for (bool dangling : {false, true})
                QTest::addRow("images, %s, %s", qPrintable(place), dangling ? "dangling" : "to a file") << place << dangling << "images";
        }
        const auto writers = fileWriters();
        for (auto it = writers.cbegin(); it != writers.cend(); ++it) {
            for (bool dangling : {false, true})
                QTest::addRow("%s, %s", qPrintable(it.key()), dangling ? "dangling" : "to a file") << it.value().first << dangling << it.key();
        }
    }
    void linkAtTheTarget()
    {
        QFETCH(QString, link);
        QFETCH(bool, dangling);
        QFETCH(QString, writer);
        QTemporaryDir configuration;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("victim");
        if (!dangling)
            QVERIFY(writeFile(target, Outside));
        QVERIFY(QDir().mkpath(configuration.filePath("bin")));
        QVERIFY(QFile::link(target, configuration.filePath(link)));

        const CompiledImages images = imagesWithNtp("planted.example");
        QVERIFY(images.ok);
        const std::optional<QString> failure = writer == "images"
                                                   ? writeImagePair(configuration.filePath("bin"), images.bank1, images.bank2)
                                                   : fileWriters().value(writer).second(configuration.path());
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

        if (dangling)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readFile(target), Outside);
        QCOMPARE(entriesUnder(elsewhere.path()), dangling ? QStringList() : QStringList{"victim"});
        if (writer == "images") {
            QCOMPARE(readFile(configuration.filePath("bin/bank1.bin")), images.bank1);
            QCOMPARE(readFile(configuration.filePath("bin/bank2.bin")), images.bank2);
            QVERIFY(!QFileInfo(configuration.filePath("bin/bank1.bin")).isSymLink());
            QVERIFY(!QFileInfo(configuration.filePath("bin/bank2.bin")).isSymLink());
        } else {
            QVERIFY(!QFileInfo(configuration.filePath(link)).isSymLink());
            QVERIFY(QFileInfo(configuration.filePath(link)).size() > 0);
        }
    }

    // bin itself a link: refused unless it leads to a folder inside the configuration.
    void binIsALink_data()
    {
        QTest::addColumn<QString>("target"); // "outside", "outside, dangling", or a folder of the configuration
        QTest::addColumn<bool>("written");
        QTest::newRow("to a folder outside") << "outside" << false;
        QTest::newRow("dangling, outside") << "outside, dangling" << false;
        QTest::newRow("up and out") << "../elsewhere" << false;
        QTest::newRow("dangling, inside") << "missing" << false;
        QTest::newRow("to a folder inside") << "images" << true;
    }
    void binIsALink()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        QTemporaryDir parent;
        const QString configuration = parent.filePath("Plant A");
        const QString outside = parent.filePath("elsewhere");
        QVERIFY(writeFile(configuration + "/ParGen.xml", "<Par_Gen/>"));
        QVERIFY(writeFile(outside + "/bank1.bin", Outside));
        QVERIFY(writeFile(configuration + "/images/bank1.bin", "kept"));
        const QString linkTarget = target == "outside"             ? outside
                                   : target == "outside, dangling" ? parent.filePath("nowhere")
                                                                   : target;
        QVERIFY(QFile::link(linkTarget, configuration + "/bin"));

        const CompileOutcome outcome = compileConfiguration(configuration);
        QCOMPARE(outcome.ok, written);
        QCOMPARE(readFile(outside + "/bank1.bin"), Outside);
        QCOMPARE(entriesUnder(outside), QStringList{"bank1.bin"});
        QVERIFY(!QFileInfo::exists(parent.filePath("nowhere")));
        QCOMPARE(readFile(configuration + "/images/bank1.bin"), QByteArray("kept"));
        if (written) {
            QVERIFY(!QFileInfo(configuration + "/bin").isSymLink());
            QCOMPARE(readFile(configuration + "/bin/bank1.bin").size(), 2048);
            QCOMPARE(entriesUnder(configuration), (QStringList{"ParGen.xml", "bin", "bin/bank1.bin", "bin/bank2.bin", "images", "images/bank1.bin"}));
        } else {
            // Said in the user's language by the window, with the folder named.
            QCOMPARE(outcome.textIndex, TxtBinLeadsOutside);
            QCOMPARE(outcome.subject, QDir::toNativeSeparators(configuration + "/bin"));
            QVERIFY(outcome.message.contains("link"));
            QVERIFY(QFileInfo(configuration + "/bin").isSymLink());
            QCOMPARE(entriesUnder(configuration), (QStringList{"ParGen.xml", "bin", "images", "images/bank1.bin"}));
        }
    }

    // A kill at each step of writing the pair leaves both old images or both
    // new ones; the next compile leaves no trace of the killed one, and what
    // the user kept in bin stays.
    void killAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("atomic");
        QTest::addColumn<QString>("pair"); // what bin holds after the kill: "old", "new" or "none"
        for (bool atomic : {true, false}) {
            const char *way = atomic ? "exchange" : "two renames";
            QTest::addRow("%s: folder made", way) << "folder made" << atomic << "old";
            QTest::addRow("%s: bank1.bin written", way) << "bank1.bin written" << atomic << "old";
            QTest::addRow("%s: bank2.bin half written", way) << "bank2.bin half written" << atomic << "old";
            QTest::addRow("%s: bank2.bin written", way) << "bank2.bin written" << atomic << "old";
            QTest::addRow("%s: exchanged", way) << "exchanged" << atomic << "new";
            QTest::addRow("%s: old images removed", way) << "old images removed" << atomic << "new";
        }
        // Without an atomic exchange a kill between the renames leaves no pair at all, never a mixed one.
        QTest::newRow("two renames: old folder set aside") << "old folder set aside" << false << "none";
    }
    void killAtEachStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, atomic);
        QFETCH(QString, pair);
        QTemporaryDir configuration;
        const QString bin = configuration.filePath("bin");
        const CompiledImages oldPair = imagesWithNtp("old.example");
        const CompiledImages newer = imagesWithNtp("new.example");
        const CompiledImages third = imagesWithNtp("third.example");
        QVERIFY(!writeImagePair(bin, oldPair.bank1, oldPair.bank2));
        QVERIFY(writeFile(bin + "/notes.txt", "the user's own notes"));

        const pid_t child = fork();
        if (child == 0) {
            const QByteArray at = step.toUtf8();
            setImagePairAtomicExchange(atomic);
            setImagePairStepHook([at](const char *reached) {
                if (at == reached)
                    ::raise(SIGKILL);
            });
            writeImagePair(bin, newer.bank1, newer.bank2);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the writer did not reach the step");

        if (pair == "none") {
            QVERIFY(!QFileInfo::exists(bin));
        } else {
            const CompiledImages &expected = pair == "new" ? newer : oldPair;
            QCOMPARE(readFile(bin + "/bank1.bin"), expected.bank1);
            QCOMPARE(readFile(bin + "/bank2.bin"), expected.bank2);
            QVERIFY(inspectImageFolder(bin).ok());
        }

        // The next compile finds its way and tidies up after the killed one.
        QVERIFY(!writeImagePair(bin, third.bank1, third.bank2));
        QCOMPARE(readFile(bin + "/bank1.bin"), third.bank1);
        QCOMPARE(readFile(bin + "/bank2.bin"), third.bank2);
        QCOMPARE(readFile(bin + "/notes.txt"), QByteArray("the user's own notes"));
        QCOMPARE(entriesUnder(configuration.path()), (QStringList{"bin", "bin/bank1.bin", "bin/bank2.bin", "bin/notes.txt"}));
    }

    // A folder of another run that is still writing is left alone.
    void liveFolderOfAnotherRunIsKept()
    {
        QTemporaryDir configuration;
        const QString bin = configuration.filePath("bin");
        const CompiledImages images = imagesWithNtp("a.example");
        QVERIFY(!writeImagePair(bin, images.bank1, images.bank2));
        QString other;
        setImagePairStepHook([&](const char *reached) {
            if (QByteArray(reached) != "bank2.bin written" || !other.isEmpty())
                return;
            // Meanwhile, a second run writes the same configuration to the end.
            other = "done";
            QVERIFY(!writeImagePair(bin, images.bank1, images.bank2));
        });
        const std::optional<QString> first = writeImagePair(bin, images.bank1, images.bank2);
        setImagePairStepHook({});
        QVERIFY2(!first, qPrintable(first.value_or(QString())));
        QCOMPARE(other, QString("done"));
        QCOMPARE(readFile(bin + "/bank2.bin"), images.bank2);
        QCOMPARE(entriesUnder(configuration.path()), (QStringList{"bin", "bin/bank1.bin", "bin/bank2.bin"}));
    }

    // A FIFO in an image's place: inspect says so at once instead of waiting for a writer.
    void inspectOnAFifo_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("bank1.bin") << "bank1.bin";
        QTest::newRow("bank2.bin") << "bank2.bin";
    }
    void inspectOnAFifo()
    {
        QFETCH(QString, image);
        QTemporaryDir configuration;
        const CompiledImages images = imagesWithNtp("fifo.example");
        QVERIFY(!writeImagePair(configuration.filePath("bin"), images.bank1, images.bank2));
        QVERIFY(QFile::remove(configuration.filePath("bin/" + image)));
        QCOMPARE(::mkfifo(QFile::encodeName(configuration.filePath("bin/" + image)).constData(), 0600), 0);

        QElapsedTimer timer;
        timer.start();
        const ImageInspection in = inspectImageFolder(configuration.filePath("bin"));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(!in.ok());
        QVERIFY2(in.problems.join('\n').contains(image + " is not a regular file"), qPrintable(in.problems.join('\n')));

        // The tool too, as a whole process with a time bound.
        QProcess tool;
        tool.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"), {"inspect", configuration.path()});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(tool.readAllStandardError().contains("is not a regular file"));
    }
};

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
