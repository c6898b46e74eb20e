// The compare windows: "Compare…" in the open-configuration dialog against
// another configuration, and "Compare with device" in the update window
// against a gwsim process on 127.0.0.1; a change opens its table at the row.

#include "TestSupport.h"
#include "GwsimProcess.h"

#include "compiler/ImageCompiler.h"
#include "editors/CompareWindow.h"
#include "editors/TableWindow.h"
#include "shell/OpenConfigurationDialog.h"
#include "shell/UpdateDialog.h"
#include "ui/RuleGridWidget.h"
#include "update/Reachability.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Both plants get this same parameter text, so the receive-frame table is the only thing that
// differs between the two sides.
const QByteArray ParGen = "<Par_Gen><CAN_BAUDRATE>6</CAN_BAUDRATE><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>";

// Builds two enabled rows, 0x181 with Byte1 10 and 0x182 with the given Byte1. Changing only the
// second row's Byte1 gives exactly one change. For example, "11" against "12" reads "receive
// 0x182: Byte1 11 -> 12 (row 2 -> 2)".
QByteArray receiveFrames(const char *secondByte1)
{
    return QByteArray("<Receive_Frames>"
                      "<row Enable=\"Y\" COBID=\"0x181\" CAN_Type=\"2.0A (11 bits)\" Dim=\"1\" TimeOut=\"0\" Byte1=\"10\"/>"
                      "<row Enable=\"Y\" COBID=\"0x182\" CAN_Type=\"2.0A (11 bits)\" Dim=\"1\" TimeOut=\"0\" Byte1=\"")
           + secondByte1 + "\"/></Receive_Frames>";
}

// The lines of the compare window, groups first with their changes indented.
QStringList linesOf(QTreeWidget &list)
{
    QStringList lines;
    // Reads only two levels, a group and its direct children, so that is the depth the expected
    // lists describe.
    for (int g = 0; g < list.topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = list.topLevelItem(g);
        lines << group->text(0);
        for (int c = 0; c < group->childCount(); ++c)
            lines << QStringLiteral("  ") + group->child(c)->text(0);
    }
    return lines;
}

// Reports every send as Sent and returns 32 from every wait, so the update dialog gets an answer
// without a real echo exchange.
struct AnsweringEcho : EchoClient
{
    SendStatus send(const QString &, const QByteArray &) override { return SendStatus::Sent; }
    int waitReply(int) override { return 32; }
};

} // namespace

class TestCompareWindows : public QObject
{
    Q_OBJECT

private slots:
    void openDialogCompare()
    {
        OpenPlantA plant;
        plant.exe.write(QStringLiteral("PROJECTS/Plant A/ParGen.xml"), ParGen);
        plant.exe.write(QStringLiteral("PROJECTS/Plant A/CAN_Rec_Frames.xml"), receiveFrames("11"));
        plant.exe.write(QStringLiteral("PROJECTS/Plant B/ParGen.xml"), ParGen);
        plant.exe.write(QStringLiteral("PROJECTS/Plant B/CAN_Rec_Frames.xml"), receiveFrames("12"));

        OpenConfigurationDialog &open = *plant.main->openConfigurationDialog();
        open.show();
        QCOMPARE(open.chosenName, QStringLiteral("Plant A"));
        // The dialog compares its chosen configuration, Plant A, against whatever folder
        // chooseOther returns.
        open.chooseOther = [&] { return plant.exe.filePath(QStringLiteral("PROJECTS/Plant B")); };

        QStringList shown;
        int currentRow = -1;
        // The handler runs for each modal dialog. The compare window comes first, and clicking its
        // first change opens a TableWindow as a second modal dialog inside that click. The table's
        // current row is read there, then the table is rejected.
        plant.modal.onDialog = [&](QDialog &dialog) -> int {
            if (auto *table = qobject_cast<TableWindow *>(&dialog)) {
                QTest::qWait(20); // the window makes the row current once shown
                currentRow = table->grid()->currentRow();
                return QDialog::Rejected;
            }
            auto &compare = windowOf<CompareWindow>(dialog);
            shown = linesOf(*compare.List);
            // Assumes at least one group holding at least one change. With equal sides, child(0)
            // would not exist.
            QTreeWidgetItem *change = compare.List->topLevelItem(0)->child(0);
            emit compare.List->itemClicked(change, 0);
            return QDialog::Accepted;
        };
        click(open, "Btn_Compare");
        QVERIFY2(plant.modal.errors.isEmpty(), qPrintable(plant.modal.errors.join(u'\n')));
        QCOMPARE(shown, (QStringList{"CAN receive frames", "  receive 0x182: Byte1 11 -> 12 (row 2 -> 2)"}));
        // The table opens at the row the change names, the 2 in "row 2 -> 2".
        QCOMPARE(currentRow, 2);

        // A side that cannot be read is named, and nothing is shown.
        open.chooseOther = [&] { return plant.exe.filePath(QStringLiteral("PROJECTS/Plant C")); };
        // Cleared so that an empty list proves the compare window never opened for Plant C,
        // instead of leaving the earlier lines in place.
        shown.clear();
        click(open, "Btn_Compare");
        QCOMPARE(shown, QStringList());
        QCOMPARE(plant.modal.errors.size(), 1);
        QVERIFY2(plant.modal.errors.first().contains(QStringLiteral("Plant C")), qPrintable(plant.modal.errors.first()));
    }

    void updateWindowCompare()
    {
        OpenPlantA plant;
        plant.exe.write(QStringLiteral("PROJECTS/Plant A/ParGen.xml"), ParGen);
        plant.exe.write(QStringLiteral("PROJECTS/Plant A/CAN_Rec_Frames.xml"), receiveFrames("11"));
        const CompiledImages images = compileFolder(plant.exe.filePath(QStringLiteral("PROJECTS/Plant A")));
        QVERIFY(images.ok);
        // Device memory starts as all 0xFF. Each bank then overwrites its own address range with
        // the same number of bytes, so the buffer keeps its size.
        QByteArray memory(qsizetype(UpdateProtocol::DeviceMemorySize), char(0xFF));
        memory.replace(Image::ParameterImageAddress, images.bank1.size(), images.bank1);
        memory.replace(Image::TableImageAddress, images.bank2.size(), images.bank2);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("device.bin")), memory));
        Gwsim sim;
        QVERIFY(sim.start(dir.filePath(QStringLiteral("device.bin"))));

        UpdateDialog &update = *plant.main->updateDialog();
        update.setEchoClient(std::make_unique<AnsweringEcho>());
        update.devicePort = sim.port();
        update.show();
        const QStringList address{"127", "0", "0", "1"};
        for (int k = 0; k < 4; ++k)
            update.E_IP[k]->setText(address[k]);

        QStringList shown;
        plant.modal.onDialog = [&](QDialog &dialog) -> int {
            shown = linesOf(*windowOf<CompareWindow>(dialog).List);
            return QDialog::Accepted;
        };
        click(update, "Btn_Compare");
        QVERIFY2(plant.modal.errors.isEmpty(), qPrintable(plant.modal.errors.join(u'\n')));
        QCOMPARE(shown, QStringList{"The device holds the same configuration."});

        // The configuration changes; the device does not.
        plant.exe.write(QStringLiteral("PROJECTS/Plant A/CAN_Rec_Frames.xml"), receiveFrames("12"));
        click(update, "Btn_Compare");
        QCOMPARE(shown, (QStringList{"CAN receive frames", "  receive 0x182: Byte1 12 -> 11 (row 2 -> 2)"}));
        // The device was read, and its log shows no write or commit, so comparing never changes
        // the device.
        QVERIFY(sim.servedBeforeNow() > 0);
        QVERIFY2(!sim.log().contains(" write ") && !sim.log().contains(" commit "), sim.log().constData());
    }
};

QTEST_MAIN(TestCompareWindows)
#include "test_compare_windows.moc"
