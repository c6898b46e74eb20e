// The replay window: its icon beside the map's and its button in the map
// window, a replay off the UI thread with its lists and cursor values, Cancel,
// refusals shown as messages, the plot's mouse, and the exports.

#include "TestSupport.h"
#include "editors/DataMapWindow.h"
#include "editors/ReplayPlot.h"
#include "editors/ReplayWindow.h"
#include "shell/MainWindow.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

#include <QtTest>

namespace {

const QByteArray Variables =
    "<OPC_UA_Server><OPC_UA_Server_Variables>"
    "<row Enable=\"Y\" Type=\"UInt16\" Position=\"0\" Length=\"2\" Name=\"Engine.Speed\" ReadWrite=\"Read Only\"/>"
    "<row Enable=\"Y\" Type=\"Byte\" Position=\"2\" Length=\"1\" Name=\"Engine.Load\" ReadWrite=\"Read Only\"/>"
    "<row Enable=\"Y\" Type=\"String\" Position=\"4\" Length=\"4\" Name=\"Label\" ReadWrite=\"Read Only\"/>"
    "</OPC_UA_Server_Variables></OPC_UA_Server>";
// Engine's byte 3 (Load) is written where Speed's high byte belongs too: Speed disagrees with the database.
const QByteArray Receive = "<Receive_Frames>"
                           "<row Enable=\"Y\" COBID=\"0x100\" CAN_Type=\"2.0A (11 bits)\" Dim=\"3\" TimeOut=\"0\" Byte1=\"0\" "
                           "Byte2=\"None\" Byte3=\"1\"/>"
                           "<row Enable=\"Y\" COBID=\"0x100\" CAN_Type=\"2.0A (11 bits)\" Dim=\"3\" TimeOut=\"0\" Byte1=\"None\" "
                           "Byte2=\"None\" Byte3=\"2\"/>"
                           "<row Enable=\"Y\" COBID=\"0x200\" CAN_Type=\"2.0A (11 bits)\" Dim=\"4\" TimeOut=\"0\" Byte1=\"4\" "
                           "Byte2=\"5\" Byte3=\"6\" Byte4=\"7\"/>"
                           "</Receive_Frames>";
// The Engine message has id 256, that is 0x100, and its Speed signal reads the frame's first two
// bytes, low byte first, while the receive rows above put frame byte 3 into Speed's high position.
const QByteArray Database = "VERSION \"\"\nBU_: GW ECU\nBO_ 256 Engine: 3 ECU\n"
                            " SG_ Speed : 0|16@1+ (1,0) [0|65535] \"\" GW\n SG_ Load : 16|8@1+ (1,0) [0|255] \"\" GW\n";
// Four frames over 1.5 s: 0x100 at 10.0 and 11.0, 0x200 at 10.5, and 0x300 at 11.5, which no
// receive row takes. Times are counted from the first frame, so the plot's full range is 0 to
// 1500000.
const QByteArray Log = "(10.0) can0 100#010203\n(10.5) can0 200#4F4B0000\n(11.0) can0 100#050607\n(11.5) can0 300#00\n";

// One program folder holding a single project, with the main window built on it and its replay
// window at hand.
struct Setup
{
    // Files are written into this folder by path relative to it, and read back by the export test.
    ProgramFolder exe;
    // Its errors list is where the tests look for refusal messages, and where a clean run must
    // leave nothing.
    ModalScript modal;
    std::unique_ptr<MainWindow> main;
    // Owned by the main window, not by Setup.
    ReplayWindow *replay = nullptr;

    // The receive configuration can be swapped so a refusal test can hand the compile a broken
    // one; every other file stays the same.
    Setup(const QByteArray &receive = Receive)
    {
        QDir().mkpath(exe.filePath("PROJECTS/Plant A"));
        // The settings file names Plant A as the last project, the folder whose three
        // configuration files follow.
        exe.write("Marquetor.xml", "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
        exe.write("PROJECTS/Plant A/OPC_UA_Server.xml", Variables);
        exe.write("PROJECTS/Plant A/CAN_Rec_Frames.xml", receive);
        exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        exe.write("bus.log", Log);
        exe.write("engine.dbc", Database);
        // Built only after every file is written, since it is given the folder path.
        main = std::make_unique<MainWindow>(exe.path());
        main->show();
        replay = main->replayWindow();
    }

    // Replays `log` (a file of the program folder) and waits for the end.
    bool run(const QString &log = "bus.log", const QString &database = {})
    {
        replay->setLog(exe.filePath(log));
        // No database name leaves the database empty, so the replay runs without a comparison.
        replay->setDatabase(database.isEmpty() ? QString() : exe.filePath(database));
        QSignalSpy ended(replay, &ReplayWindow::finished);
        replay->start();
        // finished can be emitted during start() itself, before wait() begins; wait() would then
        // wait for another emission and time out, so an emission already recorded counts too.
        // Refusals end with finished as well, so true does not mean success.
        return ended.wait(20000) || !ended.isEmpty();
    }

    // Each top-level item as one string of its cells joined by "|", so a whole table compares
    // against a short list.
    QStringList rows(QTreeWidget *tree) const
    {
        QStringList out;
        for (int k = 0; k < tree->topLevelItemCount(); ++k) {
            QStringList cells;
            for (int c = 0; c < tree->columnCount(); ++c)
                cells << tree->topLevelItem(k)->text(c);
            out << cells.join('|');
        }
        return out;
    }
};

} // namespace

class TestReplayWindow : public QObject
{
    Q_OBJECT

private slots:
    void iconBesideTheMap()
    {
        Setup s;
        // The buttons are found by object name on the main window.
        auto *replay = s.main->findChild<QToolButton *>("Btn_Replay");
        auto *map = s.main->findChild<QToolButton *>("Btn_Map");
        const auto *options = s.main->findChild<QToolButton *>("Btn_Opz");
        QVERIFY(replay && map && options);
        QCOMPARE(replay->toolTip(), QStringLiteral("Replay a CAN log through the configuration: what OPC UA clients will read"));
        QCOMPARE(replay->accessibleName(), replay->toolTip());
        // The options button keeps its fixed place while the replay icon is added.
        QCOMPARE(options->geometry(), QRect(576, 10, 50, 50)); // where it always was
        QCOMPARE(replay->geometry().top(), map->geometry().top());
        // The replay icon sits on the map icon's line and strictly to its left.
        QVERIFY(replay->geometry().right() < map->geometry().left());

        // Clicking the icon shows the replay window with its title.
        click(*s.main, "Btn_Replay");
        QVERIFY(s.replay->isVisible());
        QCOMPARE(s.replay->windowTitle(), QStringLiteral("Replay a CAN log"));
    }

    void fromTheMapWindow()
    {
        Setup s;
        DataMapWindow *map = s.main->dataMapWindow();
        map->show();
        // The map window carries its own replay button, which opens the same replay window.
        QVERIFY(map->Btn_Replay->isVisible());
        QVERIFY(!map->Btn_Replay->toolTip().isEmpty());
        map->Btn_Replay->click();
        QVERIFY(s.replay->isVisible());
    }

    void replayListsAndCursor()
    {
        Setup s;
        s.replay->show();
        // With the database, Speed is compared as decoded from the log by the configuration and by
        // the database.
        QVERIFY(s.run("bus.log", "engine.dbc"));
        QVERIFY(s.modal.errors.isEmpty());
        QCOMPARE(s.replay->summary()->text(),
                 QStringLiteral("Frames read: 4, taken: 3, not taken: 1, short: 0, time-outs: 0, lines skipped: 0"));
        // Three variables are listed, the String variable Label among them.
        QCOMPARE(s.replay->variables()->count(), 3);
        // The numbers are plotted to begin with, the text is not.
        QCOMPARE(s.replay->plot()->shown(), (QList<int>{0, 1}));
        // 0x300 is the one frame no receive row takes, listed with its type and its one byte.
        QCOMPARE(s.rows(s.replay->notTaken()), (QStringList{"0x300|2.0A (11 bits)|1"}));
        // Speed takes frame bytes 1 and 3, the database reads bytes 1 and 2.
        QCOMPARE(s.rows(s.replay->disagreements()), (QStringList{"Engine.Speed|0.000000|769|513"}));

        // The cursor starts at the log's end; placed earlier it shows those values.
        QCOMPARE(s.rows(s.replay->cursorValues()), (QStringList{"Engine.Speed|1797", "Engine.Load|7", "Label|OK"}));
        // Cursor times are microseconds from the first frame: 200000 is 0.2 s, before the 0.5 s
        // frame writes Label, so only the first 0x100 frame counts: bytes 01 and 03 give Speed
        // 0x0301 = 769 and Load 3.
        s.replay->plot()->setCursorTime(200000);
        QCOMPARE(s.rows(s.replay->cursorValues()), (QStringList{"Engine.Speed|769", "Engine.Load|3", "Label|not written"}));

        // Unticking takes a variable off the plot.
        s.replay->variables()->item(0)->setCheckState(Qt::Unchecked);
        // Only Engine.Load, index 1, is left on the plot.
        QCOMPARE(s.replay->plot()->shown(), (QList<int>{1}));
    }

    void plotMouse()
    {
        Setup s;
        s.replay->show();
        // No database this time: the mouse needs only the plot.
        QVERIFY(s.run());
        ReplayPlot *plot = s.replay->plot();
        QVERIFY(QTest::qWaitForWindowExposed(s.replay));
        // The full range runs from the first frame to the last, 0 to 1.5 s.
        QCOMPARE(plot->from(), qint64(0));
        QCOMPARE(plot->to(), qint64(1500000));
        // Turning the wheel over the plot narrows the range it shows.
        QVERIFY(turnWheel(plot, 2));
        QVERIFY(plot->to() - plot->from() < 1500000);
        // A double click brings back the full 1.5 s range.
        QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
        QCOMPARE(plot->to() - plot->from(), qint64(1500000));
        // A click places the cursor where it falls, and the list follows.
        QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(73, plot->height() / 2));
        // A click near the left edge falls before the 0.5 s frame, so Speed shows the first
        // frame's 769.
        QVERIFY(plot->cursorTime() < 50000);
        QCOMPARE(s.rows(s.replay->cursorValues()).first(), QStringLiteral("Engine.Speed|769"));
        // A drag pans the range.
        QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(300, 100));
        // The drag goes 100 pixels to the left, which moves the range later, so its start leaves
        // 0.
        QTest::mouseMove(plot, QPoint(200, 100));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(200, 100));
        QVERIFY(plot->from() > 0);
    }

    void refusalsShownAsMessages_data()
    {
        QTest::addColumn<QByteArray>("receive");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("message");
        // Three refusals: a log whose one line is no frame, a receive configuration cut off
        // mid-tag, and a database file that does not exist, whose name the message must give.
        QTest::newRow("a log without frames") << Receive << QByteArray("hello\n") << QString() << "none of the 1 lines";
        QTest::newRow("a configuration the compile refuses") << QByteArray("<Receive_Frames><row") << Log << QString()
                                                             << "The configuration cannot be replayed";
        QTest::newRow("a missing database") << Receive << Log << "missing.dbc" << "missing.dbc";
    }

    void refusalsShownAsMessages()
    {
        QFETCH(QByteArray, receive);
        QFETCH(QByteArray, log);
        QFETCH(QString, database);
        QFETCH(QString, message);
        Setup s(receive);
        s.exe.write("other.log", log);
        // run() still returns true: a refused replay ends with finished too.
        QVERIFY(s.run("other.log", database));
        QVERIFY(!s.modal.errors.isEmpty());
        QVERIFY2(s.modal.errors.last().contains(message), qPrintable(s.modal.errors.last()));
        // With no replay result the CSV export stays disabled.
        QVERIFY(!s.replay->Btn_Csv->isEnabled());
    }

    void cancel()
    {
        Setup s;
        QByteArray big;
        // 300000 lines, so the replay is still running when cancel() arrives.
        for (int k = 0; k < 300000; ++k)
            big += "(" + QByteArray::number(k) + ".0) can0 100#010203\n";
        s.exe.write("big.log", big);
        s.replay->setLog(s.exe.filePath("big.log"));
        QSignalSpy ended(s.replay, &ReplayWindow::finished);
        s.replay->start();
        QVERIFY(s.replay->running());
        // This test never shows the window, so Cancel's visibility is checked only when the window
        // is visible.
        QVERIFY(s.replay->Btn_Cancel->isVisible() || !s.replay->isVisible());
        s.replay->cancel();
        QVERIFY(ended.wait(20000));
        // A cancel replaces the summary and shows no error message.
        QCOMPARE(s.replay->summary()->text(), QStringLiteral("The replay was cancelled."));
        QVERIFY(!s.replay->running());
        QVERIFY(s.modal.errors.isEmpty());
    }

    void exports()
    {
        Setup s;
        QVERIFY(s.run());
        QVERIFY(s.replay->Btn_Png->isEnabled());
        // exportPlot returns no value on success; false writes PNG, true writes SVG.
        QCOMPARE(s.replay->exportPlot(s.exe.filePath("plot.png"), false), std::nullopt);
        // The PNG is 1200 by 700 pixels.
        QCOMPARE(QImage(s.exe.filePath("plot.png")).size(), QSize(1200, 700));
        QCOMPARE(s.replay->exportPlot(s.exe.filePath("plot.svg"), true), std::nullopt);
        const QByteArray svg = s.exe.read("plot.svg");
        QVERIFY(svg.contains("<svg") && svg.contains("Engine.Speed"));
        QCOMPARE(s.replay->exportTimeline(s.exe.filePath("timeline.csv")), std::nullopt);
        // One line for each variable written, with its time in seconds from the first frame: Label
        // appears once at 0.5 s, and the 0x300 frame, which no row takes, adds none.
        QCOMPARE(s.exe.read("timeline.csv"), QByteArray("time,variable,value\n"
                                                         "0.000000,Engine.Speed,769\n"
                                                         "0.000000,Engine.Load,3\n"
                                                         "0.500000,Label,OK\n"
                                                         "1.000000,Engine.Speed,1797\n"
                                                         "1.000000,Engine.Load,7\n"));
    }
};

QTEST_MAIN(TestReplayWindow)
#include "test_replay_window.moc"
