// The road of one update, from a fresh start, through the real windows: a new
// configuration, its communication parameters, one OPC UA variable and one
// receive frame, "Update Device UDP" to 127.0.0.1 in "Configuration" mode with
// the real echo client, the real updater and the device simulator.

#include "TestSupport.h"

#include "compiler/ImageCompiler.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "editors/TableWindow.h"
#include "editors/CommunicationWindow.h"
#include "shell/MainWindow.h"
#include "ui/RuleGridModel.h"
#include "ui/RuleGridWidget.h"
#include "update/IcmpEchoClient.h"
#include "shell/UpdateDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// Addresses in the simulator's memory file where the parameter image (bank1) and the table image
// (bank2) are expected to land; the last checks read the file at these offsets.
constexpr int BootPort = 2008; // the update job names it
constexpr qsizetype ParameterImageAddress = 0x07000;
constexpr qsizetype TableImageAddress = 0x80000;

// Sends one real echo to the loopback address, so that a machine that refuses to open the echo
// socket makes the test skip instead of fail.
bool icmpAllowed()
{
    IcmpEchoClient probe;
    return probe.send(QStringLiteral("127.0.0.1"), "probe") == EchoClient::SendStatus::Sent;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void oneUpdate()
    {
        if (!icmpAllowed())
            QSKIP("this machine allows no ICMP echo socket");

        ProgramFolder exe;
        QVERIFY(QFile::copy(QStringLiteral(CFX_RUNTIME_DIR "/Ethernet_Update"), exe.filePath("Ethernet_Update")));
        const QString memory = exe.filePath("device.mem");
        QProcess gwsim;
        // The simulator listens on the boot port and keeps what it receives in the memory file
        // that is compared at the end.
        gwsim.start(QStringLiteral(CFX_RUNTIME_DIR "/gwsim"),
                    {"--bind", "127.0.0.1", "--port", QString::number(BootPort), "--memory", memory});
        QByteArray gwsimLog;
        while (!gwsimLog.contains("listening on") && gwsim.waitForReadyRead(30000))
            gwsimLog += gwsim.readAllStandardOutput();
        if (!gwsimLog.contains("listening on"))
            QSKIP("the device simulator could not take its port");
        qputenv("ETHERNET_UPDATE_AUTOCLOSE", "1");

        ModalScript modal;
        auto main = std::make_unique<MainWindow>(exe.path());
        main->show();

        // 1. A new configuration.
        modal.onDialog = [](QDialog &dialog) -> int {
            QTest::keyClicks(&childOf<QLineEdit>(dialog, "E_New_Proj"), "Plant A");
            QTest::keyClick(&childOf<QLineEdit>(dialog, "E_New_Proj"), Qt::Key_Return);
            return dialog.result();
        };
        click(*main, "Btn_New");
        // Step 1 only counts if the new-configuration dialog left an open configuration behind.
        QVERIFY(main->state().hasOpenConfiguration());

        // 2. Communication: an address and a poll time.
        modal.onDialog = [](QDialog &dialog) -> int {
            auto &w = windowOf<CommunicationWindow>(dialog);
            // Index 3 is the fourth field of the server address.
            w.E_OPC_UA_Server_IP[3]->setText("20");
            QTest::keyClicks(w.E_NTP_Poll_Time, "60");
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            return dialog.result();
        };
        click(*main, "Btn_Prm_Gen");

        // 3. One OPC UA variable: Float at position 10.
        modal.onDialog = [](QDialog &dialog) -> int {
            auto &w = windowOf<TableWindow>(dialog);
            RuleGridWidget &g = *w.grid();
            // Rule rows are numbered from 1, so this is the first rule of the table.
            g.ruleModel()->setChecked(1, OpcUa::Enable, true);
            g.ruleModel()->setText(1, OpcUa::Name, "Temperature");
            choose(g, 1, OpcUa::Type, "Float");
            g.ruleModel()->setText(1, OpcUa::Position, "10");
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            return dialog.result();
        };
        click(*main, "Btn_OPC_UA_Server_Access");

        // 4. One receive frame: COB-ID 0x181, four bytes into 10 to 13.
        modal.onDialog = [](QDialog &dialog) -> int {
            auto &w = windowOf<TableWindow>(dialog);
            RuleGridWidget &g = *w.grid();
            RuleGridModel &m = *g.ruleModel();
            m.setText(1, Can::Enable, "Y");
            m.setText(1, Can::CobId, "0x181");
            choose(g, 1, Can::Type, Can::Type11Bit);
            m.setText(1, Can::Dimension, "4");
            m.setText(1, Can::Receive::TimeOut, "0");
            // Bytes 1 to 4 take positions 10, 11, 12 and 13 (k = 0..3 gives 10 + k), which matches
            // the Float at position 10 from step 3; bytes 5 to 8 are "None".
            for (int k = 0; k < 8; ++k)
                m.setText(1, Can::Receive::Byte1 + k, k < 4 ? QString::number(10 + k) : QStringLiteral("None"));
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            return dialog.result();
        };
        click(*main, "Btn_CAN_Rec_Frame");
        // One check covers all three editor steps, because errors from any of them collect in
        // modal.errors.
        QVERIFY2(modal.errors.isEmpty(), qPrintable(modal.errors.join('\n')));
        // Each editor's OK must have written its own file into the project folder named in step 1.
        for (const char *file : {"ParGen.xml", "OPC_UA_Server.xml", "CAN_Rec_Frames.xml"})
            QVERIFY2(QFileInfo::exists(exe.filePath(QString("PROJECTS/Plant A/") + file)), file);

        // 5 and 6. Update the device at 127.0.0.1, configuration only.
        bool updateWindowShown = false;
        bool updateFinished = false;
        // Captures by reference so that the flags set inside the dialog can be checked after
        // click() returns.
        modal.onDialog = [&](QDialog &dialog) -> int {
            auto &boot = windowOf<UpdateDialog>(dialog);
            updateWindowShown = true;
            const QStringList address{"127", "0", "0", "1"};
            for (int k = 0; k < 4; ++k)
                boot.E_IP[k]->setText(address[k]);
            // Option index 2 is the update mode chosen by this test, configuration only.
            boot.CB_Update_Options->setCurrentIndex(2);
            QTest::mouseClick(boot.Btn_Update, Qt::LeftButton);
            updateFinished = QTest::qWaitFor([&boot] { return !boot.isBusy(); }, ProgramStarter::WaitLimitMs);
            QTest::mouseClick(boot.Btn_Cancel, Qt::LeftButton);
            return dialog.result();
        };
        // This button opens the update dialog that the lambda above drives.
        click(*main, "Btn_CreateBin");
        QVERIFY(updateWindowShown);
        QVERIFY(updateFinished);
        QVERIFY2(modal.errors.isEmpty() && modal.warnings.isEmpty(),
                 qPrintable((modal.errors + modal.warnings).join('\n')));

        // The device now holds both images where the job put them.
        gwsim.terminate();
        // The simulator is stopped and waited for first, so its memory file and the rest of its
        // log are read only after it has exited.
        QVERIFY(gwsim.waitForFinished(30000));
        gwsimLog += gwsim.readAllStandardOutput();
        const QByteArray bank1 = exe.read("PROJECTS/Plant A/bin/bank1.bin");
        const QByteArray bank2 = exe.read("PROJECTS/Plant A/bin/bank2.bin");
        // The project folder is compiled again on its own; the bin files the update used must
        // equal that result byte for byte.
        const CompiledImages expected = compileFolder(exe.filePath("PROJECTS/Plant A"));
        QVERIFY2(expected.ok, qPrintable(expected.message));
        QCOMPARE(bank1, expected.bank1);
        QCOMPARE(bank2, expected.bank2);
        const QByteArray held = readFile(memory);
        // On a mismatch the simulator's log is given as the failure text.
        QVERIFY2(held.mid(ParameterImageAddress, bank1.size()) == bank1, gwsimLog.constData());
        QVERIFY2(held.mid(TableImageAddress, bank2.size()) == bank2, gwsimLog.constData());

        // 7. Closing records the configuration, the address and the language.
        main->close();
        // Closing the main window writes the settings file into the program folder; its entries
        // must hold the name from step 1, the address from step 5 and the language the test never
        // changed.
        const QByteArray settings = exe.read("Marquetor.xml");
        QVERIFY(settings.contains("<projectname>Plant A</projectname>"));
        QVERIFY(settings.contains("<ipaddress>127.0.0.1</ipaddress>"));
        QVERIFY(settings.contains("<language>English</language>"));
        qunsetenv("ETHERNET_UPDATE_AUTOCLOSE");
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
