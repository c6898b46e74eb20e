// The update: reachability timing, the echo client, the job, the program
// starter, and the update window driven through its widgets.

#include "TestSupport.h"

#include "shell/MainWindow.h"
#include "update/IcmpEchoClient.h"
#include "shell/UpdateDialog.h"
#include "update/UpdateJob.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QLabel>

namespace {

// An echo double on a simulated clock: each request is answered or not as scripted.
struct FakeEcho : EchoClient
{
    // Example: {64, 0} answers the first request with 64 bytes and leaves every later request
    // unanswered; an empty list answers none.
    QList<int> replies;             // bytes of the reply to each request; 0: none; the last repeats
    // Any status other than Sent is returned at once, and the request is neither counted nor given
    // a reply.
    SendStatus status = SendStatus::Sent;
    // Simulated milliseconds; only waitReply moves this clock, and sendPing reads it through the
    // clock callback in reachabilityTiming.
    qint64 now = 0;
    // Counts only the requests that went out, and also indexes replies for the next request.
    int sent = 0;
    // Size of the reply pending for the latest request; waitReply consumes it.
    int current = 0;
    // Runs at the start of each send, before the status check, so a test can click widgets while a
    // reachability check is in progress.
    std::function<void()> onSend;

    SendStatus send(const QString &, const QByteArray &) override
    {
        if (onSend)
            onSend();
        if (status != SendStatus::Sent)
            return status;
        // value() falls back to the last entry once sent runs past the list, which is how the last
        // reply repeats.
        current = replies.isEmpty() ? 0 : replies.value(sent, replies.last());
        ++sent;
        return status;
    }
    int waitReply(int maxMs) override
    {
        // An answered request costs 1 ms; exchange() resets current, so a second wait without a
        // new send times out.
        if (current > 0) {
            now += 1;
            return std::exchange(current, 0);
        }
        // No reply: the whole allowed wait passes on the simulated clock, and 0 means nothing
        // arrived.
        now += maxMs;
        return 0;
    }
};

// The echo double as the window owns it, with the test keeping a view of it.
struct EchoHandle
{
    FakeEcho *echo;
    std::unique_ptr<EchoClient> owned;
    EchoHandle() : echo(new FakeEcho), owned(echo) {}
};

// Records each program asked for and answers at once with the scripted outcome, so the window's
// completion path runs inside the click that started it.
struct RecordingStarter : ProgramStarter
{
    QStringList started;
    // By default the program ended normally with an empty error text.
    Outcome outcome{Outcome::Ended, {}};
    void startProgram(const QString &program, const QStringList &, int, QWidget *, Done done) override
    {
        started << program;
        // done runs before startProgram returns, so the test sees the outcome right after
        // mouseClick with no event loop turn.
        done(outcome);
    }
};

// A program folder with the configuration "Plant A" open and the update window ready.
struct UpdateSetup
{
    // Program folder; every relative path written or read in these tests resolves inside it.
    ProgramFolder exe;
    // Tests read its errors and warnings lists and set its onDialog hook to answer a dialog in
    // place of a user.
    ModalScript modal;
    std::unique_ptr<MainWindow> main;
    // The window owns the echo client and the starter once they are handed over; boot, echo and
    // starter are only views kept for the tests.
    UpdateDialog *boot = nullptr;
    FakeEcho *echo = nullptr;
    RecordingStarter *starter = nullptr;

    // The address goes into Marquetor.xml as the last one used, which is where the update window
    // takes the address it fills into its fields.
    explicit UpdateSetup(const QByteArray &ipAddress = "192.168.2.205")
    {
        // The project's bin folder is created before the images are written into it.
        QDir().mkpath(exe.filePath("PROJECTS/Plant A/bin"));
        exe.write("Marquetor.xml", "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj>"
                                   "<lastipadd><ipaddress>" + ipAddress + "</ipaddress></lastipadd></Conf_Settings>");
        // ParGen carries only a poll time of 60; updateDeviceChecksFirst shows that a ParGen
        // without one is refused, so this file passes the checks.
        exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        main = std::make_unique<MainWindow>(exe.path());
        // Each image holds only the word "image"; missingFileNamed deletes one of them to test the
        // check that the files exist.
        for (const char *image : {"PROJECTS/Plant A/bin/bank1.bin", "PROJECTS/Plant A/bin/bank2.bin", "MASTER/ImgX4410.sim"})
            exe.write(image, "image");
        boot = main->updateDialog();
        echo = new FakeEcho;
        // Every request is answered with 64 bytes, so the reachability check passes unless a test
        // changes this.
        echo->replies = {64};
        boot->setEchoClient(std::unique_ptr<EchoClient>(echo));
        starter = new RecordingStarter;
        boot->setProgramStarter(std::unique_ptr<ProgramStarter>(starter));
    }
};

} // namespace

class TestBoot : public QObject
{
    Q_OBJECT
private slots:
    void reachabilityTiming_data()
    {
        QTest::addColumn<QList<int>>("replies");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("pingRes");
        QTest::addColumn<int>("minElapsed");
        QTest::addColumn<int>("maxElapsed");

        // The columns are int, so the status enum is stored as an int and cast back in
        // reachabilityTiming.
        const int sent = int(EchoClient::SendStatus::Sent);
        // Elapsed bounds are on the simulated clock: each answer costs 1 ms and each miss the full
        // wait, so two answers finish within 50 ms.
        QTest::newRow("reachable: two answers") << QList<int>{64} << sent << true << 1 << 0 << 50;
        QTest::newRow("never answering") << QList<int>{0} << sent << false << 2 << 5000 << 5420;
        QTest::newRow("answers once, then not") << QList<int>{64, 0} << sent << false << 2 << 5000 << 5420;
        // One miss followed by two answers lands between 400 and 450 ms, which bounds how long the
        // first miss may cost.
        QTest::newRow("misses once, then answers twice") << QList<int>{0, 64} << sent << true << 1 << 400 << 450;
        // When sending fails no time passes and pingResult is 0, against 1 for reachable and 2 for
        // timed out.
        QTest::newRow("cannot resolve") << QList<int>{64} << int(EchoClient::SendStatus::CannotResolve) << false << 0 << 0 << 0;
        QTest::newRow("cannot send") << QList<int>{64} << int(EchoClient::SendStatus::CannotSend) << false << 0 << 0 << 0;
    }

    void reachabilityTiming()
    {
        QFETCH(QList<int>, replies);
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(int, pingRes);
        QFETCH(int, minElapsed);
        QFETCH(int, maxElapsed);
        FakeEcho echo;
        echo.replies = replies;
        echo.status = EchoClient::SendStatus(status);
        int pumps = 0;
        QList<int> told;
        // The clock callback reads the fake's time and the pump callback counts calls; the last
        // callback receives the reply bytes of each request, so told.size() must equal
        // out.requests.
        const PingOutcome out = sendPing(echo, "10.1.2.3", [&echo] { return echo.now; }, [&pumps] { ++pumps; }, {},
                                          [&told](int bytes) { told << bytes; });
        QCOMPARE(out.ok, ok);
        QCOMPARE(out.pingResult, pingRes);
        QVERIFY2(echo.now >= minElapsed && echo.now <= maxElapsed, qPrintable(QString::number(echo.now)));
        QCOMPARE(told.size(), out.requests);
        // Only a timed-out check waits long enough that the window events must be pumped at least
        // once.
        if (!ok && pingRes == 2)
            QVERIFY(pumps > 0); // the windows were let through while waiting
    }

    // Uses the real client: text that is no address, an octet above 255 and an empty string must
    // all fail to resolve before anything is sent.
    void realEchoOnLoopback()
    {
        IcmpEchoClient client;
        QCOMPARE(client.send("abc", "x"), EchoClient::SendStatus::CannotResolve);
        QCOMPARE(client.send("300.1.2.3", "x"), EchoClient::SendStatus::CannotResolve);
        QCOMPARE(client.send("", "x"), EchoClient::SendStatus::CannotResolve);
        const EchoClient::SendStatus status = client.send("127.0.0.1", "127.0.0.1");
        // The test is skipped where the platform refuses both socket kinds.
        if (status == EchoClient::SendStatus::CannotSend)
            QSKIP("this machine allows neither datagram nor raw ICMP sockets");
        QCOMPARE(status, EchoClient::SendStatus::Sent);
        int bytes = 0;
        // Polls at most 100 times with 20 ms waits, about two seconds, and stops at the first
        // reply that has bytes.
        for (int i = 0; i < 100 && bytes == 0; ++i)
            bytes = client.waitReply(20);
        QVERIFY(bytes > 0);
        // A second exchange on the same socket matches its own reply.
        QCOMPARE(client.send(" 127.000.000.001", "again"), EchoClient::SendStatus::Sent);
        bytes = 0;
        for (int i = 0; i < 100 && bytes == 0; ++i)
            bytes = client.waitReply(20);
        QVERIFY(bytes > 0);
    }

    void jobBytes_data()
    {
        // Mode is the index of the update option: 0 firmware and configuration, 1 firmware, 2
        // configuration.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("firmware + configuration, read back") << 0 << true << "job_firmware_configuration.xml";
        QTest::newRow("firmware") << 1 << true << "job_firmware.xml";
        QTest::newRow("configuration, no read back") << 2 << false << "job_configuration.xml";
    }

    void jobBytes()
    {
        QFETCH(int, mode);
        QFETCH(bool, readBack);
        QFETCH(QString, fixtureName);
        UpdateJobInput in;
        in.addressFields = {"192", "168", "0", "7"};
        in.mode = UpdateMode(mode);
        in.readBack = readBack;
        in.masterPath = "/opt/Marquetor/MASTER";
        in.projectPath = "/opt/Marquetor/PROJECTS/Plant A";
        // Compared exactly with the fixture under update/, so any change in element order or
        // whitespace of the job document breaks this test.
        QCOMPARE(updateJobDocument(in), readFixture("update/" + fixtureName));
    }

    void startProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        // These rows depend on system programs; the third must not exist.
        QTest::newRow("ends") << "/bin/true" << QStringList{} << int(ProgramStarter::Outcome::Ended);
        QTest::newRow("outlives the limit") << "/bin/sleep" << QStringList{"1"} << int(ProgramStarter::Outcome::StillRunning);
        QTest::newRow("does not exist") << "/nonexistent/Ethernet_Update" << QStringList{}
                                        << int(ProgramStarter::Outcome::NotStarted);
    }

    void startProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        // A row is skipped when its system program is absent, except the row that needs the
        // program to be absent.
        if (!QFileInfo(program).isExecutable() && kind != int(ProgramStarter::Outcome::NotStarted))
            QSKIP("no such system program here");
        ProcessStarter starter;
        std::optional<ProgramStarter::Outcome> outcome;
        // The limit of 300 must stay shorter than the one second of sleep, or the StillRunning row
        // would end as Ended.
        starter.startProgram(program, arguments, 300, nullptr, [&outcome](const ProgramStarter::Outcome &o) { outcome = o; });
        // The real starter reports through the event loop, so QTRY_VERIFY keeps it turning until
        // the outcome arrives.
        QTRY_VERIFY(outcome.has_value());
        const ProgramStarter::Outcome out = *outcome;
        QCOMPARE(int(out.kind), kind);
        // The error text is empty exactly when the program started.
        QCOMPARE(out.error.isEmpty(), kind != int(ProgramStarter::Outcome::NotStarted));
        if (kind == int(ProgramStarter::Outcome::StillRunning))
            QTest::qWait(1500); // it goes on by itself and cleans up after itself when it ends
    }

    void formShowFillsAddress_data()
    {
        QTest::addColumn<QByteArray>("deviceIp");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("default") << QByteArray("192.168.2.205") << QStringList{"192", "168", "2", "205"};
        // Blanks around each part are trimmed; text that is not four numbers leaves every field at
        // "0".
        QTest::newRow("blanks trimmed") << QByteArray(" 10 . 0.0. 9 ") << QStringList{"10", "0", "0", "9"};
        QTest::newRow("not an address keeps the fields") << QByteArray("abc") << QStringList{"0", "0", "0", "0"};
        QTest::newRow("empty keeps the fields") << QByteArray("") << QStringList{"0", "0", "0", "0"};
    }

    void formShowFillsAddress()
    {
        QFETCH(QByteArray, deviceIp);
        QFETCH(QStringList, fields);
        UpdateSetup u(deviceIp);
        u.boot->show();
        QStringList shown;
        for (QLineEdit *e : u.boot->E_IP)
            shown << e->text();
        QCOMPARE(shown, fields);
        // Each opening must give this fixed size, three options with the first one chosen, and
        // read-back checked.
        QCOMPARE(u.boot->size(), QSize(449, 230));
        QCOMPARE(u.boot->CB_Update_Options->count(), 3);
        QCOMPARE(u.boot->CB_Update_Options->currentText(), QStringLiteral("Firmware + Configuration"));
        QVERIFY(u.boot->CB_Update_Option_Read_Back->isChecked());
        u.boot->hide();
    }

    void typingAnAddress()
    {
        UpdateSetup u;
        u.boot->show();
        QApplication::setActiveWindow(u.boot);
        for (QLineEdit *e : u.boot->E_IP)
            e->clear();
        u.boot->E_IP[0]->setFocus();
        // The dot moves focus to the next field, so the focused widget is looked up again before
        // each key.
        for (const char c : QByteArray("192.168.0.7")) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus, c);
        }
        QStringList shown;
        for (QLineEdit *e : u.boot->E_IP)
            shown << e->text();
        QCOMPARE(shown, (QStringList{"192", "168", "0", "7"}));
        // A dot in the last field is ignored: the text stays "7" and focus does not move.
        QTest::keyClick(u.boot->E_IP[3], '.');
        QCOMPARE(u.boot->E_IP[3]->text(), QStringLiteral("7"));
        QVERIFY(u.boot->E_IP[3]->hasFocus());
        u.boot->hide();
    }

    void updateRuns()
    {
        UpdateSetup u;
        u.boot->show();
        u.boot->E_IP[0]->setText(" 127");
        u.boot->E_IP[1]->setText("0");
        u.boot->E_IP[2]->setText("0");
        u.boot->E_IP[3]->setText("1");
        // Configuration only, without read back.
        u.boot->CB_Update_Options->setCurrentIndex(2);
        u.boot->CB_Update_Option_Read_Back->setChecked(false);
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);

        QVERIFY(u.modal.errors.isEmpty() && u.modal.warnings.isEmpty());
        // The updater is started once, as Ethernet_Update from the program folder.
        QCOMPARE(u.starter->started, QStringList{u.exe.filePath("Ethernet_Update")});
        const ProgramState &s = u.main->state();
        // The leading blank typed into the first field is kept in the remembered state and in the
        // job's IP_Address_Dev.
        QCOMPARE(s.deviceAddress, QStringLiteral(" 127.0.0.1")); // nothing trimmed
        QCOMPARE(s.updateOption, 2);
        QVERIFY(!s.readBack);
        const QByteArray job = u.exe.read("Ethernet_Update.xml");
        QVERIFY(job.contains("<IP_Address_Dev> 127.0.0.1</IP_Address_Dev>"));
        // Configuration mode without read back must produce two Operation elements in the job.
        QCOMPARE(job.count("<Operation>"), 2);
        QVERIFY(u.boot->isVisible()); // the window stays open after a run

        // The chosen mode and read-back state come back at the next opening.
        u.boot->hide();
        u.boot->show();
        QCOMPARE(u.boot->CB_Update_Options->currentIndex(), 2);
        QVERIFY(!u.boot->CB_Update_Option_Read_Back->isChecked());
        // On reopening, the field shows "127" without the blank, even though the state kept it.
        QCOMPARE(u.boot->E_IP[0]->text(), QStringLiteral("127"));
        u.boot->hide();
        u.main->close();
        // Closing the main window saves the address into Marquetor.xml exactly as it was entered.
        QVERIFY(u.exe.read("Marquetor.xml").contains("<ipaddress> 127.0.0.1</ipaddress>"));
    }

    void updateRefused_data()
    {
        QTest::addColumn<QList<int>>("replies");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("error");
        const int sent = int(EchoClient::SendStatus::Sent);
        // An unanswered check gives a warning and no error; a send failure gives the address error
        // and no warning.
        QTest::newRow("device not found") << QList<int>{0} << sent << "Device Not Found!" << "";
        QTest::newRow("answered once then not") << QList<int>{64, 0} << sent << "Device Not Found!" << "";
        QTest::newRow("cannot resolve") << QList<int>{64} << int(EchoClient::SendStatus::CannotResolve) << ""
                                        << "Error!!! Check the Ip Address";
        QTest::newRow("cannot send") << QList<int>{64} << int(EchoClient::SendStatus::CannotSend) << ""
                                     << "Error!!! Check the Ip Address";
    }

    void updateRefused()
    {
        QFETCH(QList<int>, replies);
        QFETCH(int, status);
        QFETCH(QString, warning);
        QFETCH(QString, error);
        UpdateSetup u;
        u.echo->replies = replies;
        u.echo->status = EchoClient::SendStatus(status);
        u.boot->setPingTiming({40, 500, 10, 2}); // a short wait on the real clock
        u.boot->show();
        u.boot->CB_Update_Options->setCurrentIndex(1);
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        QCOMPARE(u.modal.warnings, warning.isEmpty() ? QStringList{} : QStringList{warning});
        QCOMPARE(u.modal.errors, error.isEmpty() ? QStringList{} : QStringList{error});
        QVERIFY(u.starter->started.isEmpty());
        QVERIFY(!QFileInfo::exists(u.exe.filePath("Ethernet_Update.xml")));
        // A refused update remembers nothing: option 1 was chosen but the state keeps 0 and the
        // original address.
        QCOMPARE(u.main->state().updateOption, 0);
        QCOMPARE(u.main->state().deviceAddress, QStringLiteral("192.168.2.205"));
        u.boot->hide();
    }

    // The real starter runs against a program folder without an Ethernet_Update file: the job file
    // is still written, and the one error names the updater by its native path.
    void missingUpdaterIsReported()
    {
        UpdateSetup u;
        u.boot->setProgramStarter(std::make_unique<ProcessStarter>());
        u.boot->show();
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        // The real starter reports asynchronously, so the test waits until the window is no longer
        // busy.
        QTRY_VERIFY(!u.boot->isBusy());
        QCOMPARE(u.modal.errors.size(), 1);
        QVERIFY(u.modal.errors.first().contains(QDir::toNativeSeparators(u.exe.filePath("Ethernet_Update"))));
        QVERIFY(QFileInfo::exists(u.exe.filePath("Ethernet_Update.xml")));
        u.boot->hide();
    }

    void noSecondCheckNorCloseWhileChecking()
    {
        UpdateSetup u;
        u.echo->replies = {0};
        u.boot->setPingTiming({20, 100, 10, 2});
        u.boot->show();
        bool rejectedWhileChecking = false;
        // send calls onSend before incrementing sent, so sent == 0 selects the first request,
        // while the check is running.
        u.echo->onSend = [&] {
            if (u.echo->sent == 0) {
                QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton); // ignored
                QTest::mouseClick(u.boot->Btn_Cancel, Qt::LeftButton); // ignored
                // Cancel must not close the window during a check, so this flag stays false.
                rejectedWhileChecking = !u.boot->isVisible();
            }
        };
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        QVERIFY(!rejectedWhileChecking);
        // Exactly one warning shows that the ignored click did not start a second check.
        QCOMPARE(u.modal.warnings.size(), 1);
        QVERIFY(u.boot->isVisible());
        u.boot->hide();
    }

    // Each file the chosen mode sends must be there before anything is asked
    // of the device: the missing one is named, nothing is written or remembered.
    void missingFileNamed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("refused");
        // Every image is removed under each mode; the firmware image is needed by modes 0 and 1
        // and the banks by modes 0 and 2. Example: bank1.bin removed under mode 1 is not refused.
        for (const char *file : {"MASTER/ImgX4410.sim", "PROJECTS/Plant A/bin/bank1.bin", "PROJECTS/Plant A/bin/bank2.bin"}) {
            const bool firmware = QByteArray(file).startsWith("MASTER");
            QTest::newRow(qPrintable(QStringLiteral("both without %1").arg(file))) << 0 << file << true;
            QTest::newRow(qPrintable(QStringLiteral("firmware without %1").arg(file))) << 1 << file << firmware;
            QTest::newRow(qPrintable(QStringLiteral("configuration without %1").arg(file))) << 2 << file << !firmware;
        }
    }

    void missingFileNamed()
    {
        QFETCH(int, mode);
        QFETCH(QString, missing);
        QFETCH(bool, refused);
        UpdateSetup u;
        QVERIFY(QFile::remove(u.exe.filePath(missing)));
        u.boot->show();
        u.boot->CB_Update_Options->setCurrentIndex(mode);
        u.boot->E_IP[3]->setText("9");
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        // When the mode does not need the removed file, the update proceeds and starts the updater
        // once.
        if (!refused) {
            QVERIFY(u.modal.errors.isEmpty());
            QCOMPARE(u.starter->started.size(), 1);
            u.boot->hide();
            return;
        }
        QCOMPARE(u.modal.errors, QStringList{QDir::toNativeSeparators(u.exe.filePath(missing))
                                             + "\nThis file is needed for the chosen update and does not exist."});
        // No echo request was sent: the file check comes before the reachability check.
        QCOMPARE(u.echo->sent, 0);
        QVERIFY(u.starter->started.isEmpty());
        QVERIFY(!QFileInfo::exists(u.exe.filePath("Ethernet_Update.xml")));
        QCOMPARE(u.main->state().deviceAddress, QStringLiteral("192.168.2.205"));
        QVERIFY(u.boot->isVisible());
        u.boot->hide();
    }

    // How the updater ended is shown in the window until the next action.
    void updaterOutcomeShown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QString>("shown");
        const int ended = int(ProgramStarter::Outcome::Ended);
        QTest::newRow("0 done") << ended << 0 << false << "Update done.";
        // Exit codes 0 to 3 each have their own message; any other code is shown with its number.
        QTest::newRow("1 job or image") << ended << 1 << false << "Not updated: the update job or an image could not be used.";
        QTest::newRow("2 device") << ended << 2 << false << "Update failed: the device did not answer or refused.";
        QTest::newRow("3 closed") << ended << 3 << false << "Update stopped: the updater was closed.";
        QTest::newRow("unknown code") << ended << 7 << false << "The updater ended with the unknown code 7.";
        // A crash is reported as abnormal even with exit code 0.
        QTest::newRow("crashed") << ended << 0 << true << "The updater stopped abnormally.";
        QTest::newRow("still running") << int(ProgramStarter::Outcome::StillRunning) << 0 << false
                                       << "The updater did not end within the wait.";
    }

    void updaterOutcomeShown()
    {
        QFETCH(int, kind);
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);
        QFETCH(QString, shown);
        UpdateSetup u;
        // Outcome fields in order: kind, error text, exit code, crashed.
        u.starter->outcome = {ProgramStarter::Outcome::Kind(kind), {}, exitCode, crashed};
        u.boot->show();
        // The label starts empty on each opening.
        QCOMPARE(u.boot->L_Outcome->text(), QString());
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        QCOMPARE(u.boot->L_Outcome->text(), shown);
        QVERIFY(u.modal.errors.isEmpty());
        // The next action clears it: here a check that fails.
        u.echo->status = EchoClient::SendStatus::CannotSend;
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        QCOMPARE(u.boot->L_Outcome->text(), QString());
        u.boot->hide();
    }

#ifdef Q_OS_UNIX
    // While the real updater runs, clicks and keys are dropped, not delivered
    // when it ends, and the window cannot be closed: one start, one outcome.
    void inputDuringUpdaterIsDropped()
    {
        UpdateSetup u;
        u.boot->setProgramStarter(std::make_unique<ProcessStarter>());
        const QString updater = u.exe.filePath("Ethernet_Update");
        // The script appends one line to "starts" in its own folder, sleeps a second and exits 2,
        // so counting lines counts starts.
        u.exe.write("Ethernet_Update", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts\"\nsleep 1\nexit 2\n");
        QVERIFY(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        u.boot->show();
        QApplication::setActiveWindow(u.boot);
        bool busyMeanwhile = false;
        bool openMeanwhile = false;
        QString noteMeanwhile;
        // At 400 ms the script is still sleeping: record busy state and note text, then try
        // clicking Update and Cancel, Escape and close.
        QTimer::singleShot(400, u.boot, [&] {
            busyMeanwhile = u.boot->isBusy();
            if (auto *note = u.boot->findChild<QDialog *>("UpdaterRunningNote"); note && note->isVisible())
                noteMeanwhile = note->findChild<QLabel *>()->text();
            QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
            QTest::mouseClick(u.boot->Btn_Cancel, Qt::LeftButton);
            QTest::keyClick(u.boot, Qt::Key_Escape);
            u.boot->close();
            openMeanwhile = u.boot->isVisible();
        });
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        // Waits up to ten seconds for the one-second script to end.
        QTRY_VERIFY_WITH_TIMEOUT(!u.boot->isBusy(), 10000);
        // Input held back would be waiting in the queue: deliver it, and a
        // second start would show at once as a busy window.
        QCoreApplication::sendPostedEvents();
        // After the queue is flushed, a held-back click would already have started a second run.
        QCoreApplication::processEvents();
        QVERIFY(!u.boot->isBusy());
        QVERIFY(busyMeanwhile);
        QVERIFY(openMeanwhile);
        // The note counts seconds from 0, and 400 ms in it still shows 0 s.
        QCOMPARE(noteMeanwhile, QDir::toNativeSeparators(updater) + " is running (0 s)");
        // The note dialog is destroyed once the updater ends.
        QVERIFY(!u.boot->findChild<QDialog *>("UpdaterRunningNote"));
        QVERIFY(u.boot->isVisible());
        // One line in starts means the updater ran once.
        QCOMPARE(u.exe.read("starts"), QByteArray("started\n"));
        // Exit code 2 maps to the same device message as in updaterOutcomeShown.
        QCOMPARE(u.boot->L_Outcome->text(), QStringLiteral("Update failed: the device did not answer or refused."));
        QVERIFY(!u.boot->isBusy());
        u.boot->hide();
    }
#endif

    // Before compiling, the files as saved pass the editors' checks: a failure
    // (or parameters never saved, which the compiler would replace by its
    // defaults) stops the update with the check's message, and nothing is compiled.
    void updateDeviceChecksFirst_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is missing
        QTest::addColumn<QString>("message");
        QTest::newRow("ParGen never saved")
            << "ParGen.xml" << QByteArray()
            << "ParGen.xml: the communication parameters were never saved: save them once in Set Communication";
        QTest::newRow("ParGen refused") << "ParGen.xml" << QByteArray("<Par_Gen/>")
                                        << "ParGen.xml: Error NTP!! Poll Time must be between 0 and 10000000 seconds";
        QTest::newRow("OPC UA position") << "OPC_UA_Server.xml"
                                         << QByteArray("<OPC_UA_Server><OPC_UA_Server_Variables><row Type=\"Byte\" "
                                                       "Position=\"2000\"/></OPC_UA_Server_Variables></OPC_UA_Server>")
                                         << "OPC_UA_Server.xml: Error row 1!! Position Must be Between 0 and 2000";
        QTest::newRow("send untyped 29-bit")
            << "CAN_Send_Frames.xml" << QByteArray("<Transmit_Frames><row COBID=\"0x18FF0002\" CAN_Type=\"\" Dim=\"1\"/></Transmit_Frames>")
            << "CAN_Send_Frames.xml: Error row 1!! CobID above 2047 needs the Type 2.0B (29 bits): without it the "
               "frame is sent with an 11-bit identifier";
    }

    void updateDeviceChecksFirst()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        UpdateSetup u;
        // The banks are removed so that an empty bin folder afterwards proves nothing was
        // compiled.
        QFile::remove(u.exe.filePath("PROJECTS/Plant A/bin/bank1.bin"));
        QFile::remove(u.exe.filePath("PROJECTS/Plant A/bin/bank2.bin"));
        // ParGen is made valid again so that only the row's own file can fail the checks.
        u.exe.write("PROJECTS/Plant A/ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        if (content.isEmpty())
            QVERIFY(QFile::remove(u.exe.filePath("PROJECTS/Plant A/" + file)));
        else
            u.exe.write("PROJECTS/Plant A/" + file, content);
        bool shown = false;
        // Records whether any dialog was opened and closes it as rejected.
        u.modal.onDialog = [&](QDialog &) -> int {
            shown = true;
            return QDialog::Rejected;
        };
        // Btn_CreateBin runs the checks, compiles and only then opens the update window.
        click(*u.main, "Btn_CreateBin");
        QVERIFY(!shown);
        QCOMPARE(u.modal.errors, QStringList{message});
        QVERIFY(QDir(u.exe.filePath("PROJECTS/Plant A/bin")).isEmpty());
    }

    void updateDeviceCompilesFirst()
    {
        UpdateSetup u;
        bool shown = false;
        // Only the update window itself counts as shown.
        u.modal.onDialog = [&](QDialog &dialog) -> int {
            shown = &dialog == u.boot;
            return QDialog::Rejected;
        };
        click(*u.main, "Btn_CreateBin");
        QVERIFY(shown);
        // The compiled bank1 is 2048 bytes, the length inspect also expects.
        QCOMPARE(QFileInfo(u.exe.filePath("PROJECTS/Plant A/bin/bank1.bin")).size(), 2048);
        QVERIFY(QFileInfo::exists(u.exe.filePath("PROJECTS/Plant A/bin/bank2.bin")));

        // A broken file stops the run: an error, the old images kept, no update window.
        const QByteArray bank1 = u.exe.read("PROJECTS/Plant A/bin/bank1.bin");
        // An unclosed row makes the receive frame file fail to parse.
        u.exe.write("PROJECTS/Plant A/CAN_Rec_Frames.xml", "<CAN_Rec_Frames><row");
        shown = false;
        click(*u.main, "Btn_CreateBin");
        QVERIFY(!shown);
        QCOMPARE(u.modal.errors.size(), 1);
        QVERIFY(u.modal.errors.first().contains("CAN_Rec_Frames.xml"));
        // The failed compile leaves the earlier bank1 unchanged.
        QCOMPARE(u.exe.read("PROJECTS/Plant A/bin/bank1.bin"), bank1);
    }

    // An address that names no single device is refused with its reason
    // before any echo request; nothing is written or started.
    void addressNamingNoDeviceRefused_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("unspecified") << QByteArray("0.0.0.0") << "0.0.0.0 is the unspecified address: it names no device";
        QTest::newRow("broadcast") << QByteArray("255.255.255.255")
                                   << "255.255.255.255 is the broadcast address: it names every device of the network, not one";
        // The message shows the address normalised, with the zero-padded octets written as 0.
        QTest::newRow("multicast") << QByteArray("224.000.000.251") << "224.0.0.251 is a multicast address: it names a group, not one device";
    }
    void addressNamingNoDeviceRefused()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, error);
        UpdateSetup u(address);
        u.boot->show();
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        QCOMPARE(u.modal.errors, QStringList{error});
        // The address is refused before any echo request.
        QCOMPARE(u.echo->sent, 0);
        QVERIFY(u.starter->started.isEmpty());
        QVERIFY(!QFileInfo::exists(u.exe.filePath("Ethernet_Update.xml")));
        u.boot->hide();
    }

#ifdef Q_OS_UNIX
    // The note of the running updater speaks the chosen language and leaves
    // the address fields in sight.
    void runningNoteBesideTheAddress()
    {
        UpdateSetup u;
        // The Italian language is loaded, then applied to the window before the update starts.
        AppContext &c = u.main->context();
        QString italiano = "Italiano";
        c.lang.load(c.state.languageFolder, italiano);
        u.main->changeLanguage();
        u.boot->setProgramStarter(std::make_unique<ProcessStarter>());
        const QString updater = u.exe.filePath("Ethernet_Update");
        u.exe.write("Ethernet_Update", "#!/bin/sh\nsleep 1\nexit 0\n");
        QVERIFY(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        u.boot->show();
        QVERIFY(QTest::qWaitForWindowExposed(u.boot));
        QRect note;
        QString text;
        // At 400 ms the note is on screen; its frame and text are recorded.
        QTimer::singleShot(400, u.boot, [&] {
            if (auto *n = u.boot->findChild<QDialog *>("UpdaterRunningNote"); n && n->isVisible()) {
                note = n->frameGeometry();
                text = n->findChild<QLabel *>()->text();
            }
        });
        QTest::mouseClick(u.boot->Btn_Update, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!u.boot->isBusy(), 10000);
        QCOMPARE(text, QDir::toNativeSeparators(updater) + " è in esecuzione (0 s)");
        QVERIFY(!note.isEmpty());
        // The note frame must not overlap any address field in screen coordinates.
        for (const QLineEdit *field : u.boot->E_IP) {
            const QRect onScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
            QVERIFY2(!note.intersects(onScreen), qPrintable(QStringLiteral("note %1,%2 %3x%4")
                                                                 .arg(note.x()).arg(note.y()).arg(note.width()).arg(note.height())));
        }
        u.boot->hide();
    }
#endif
};

QTEST_MAIN(TestBoot)
#include "test_boot.moc"
