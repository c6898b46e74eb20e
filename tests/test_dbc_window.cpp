// "Import CAN database…" reached from the frame windows: the file read in the
// background, the ticks, the preview, the host grid filled as an edit, and
// the other tables saved only with the host's OK.

#include "TestSupport.h"

#include "editors/DbcImportDialog.h"
#include "common/FileTransaction.h"
#include "model/ConfigurationAccess.h"
#include "model/CanFrames.h"
#include "editors/TableTools.h"
#include "editors/TableWindow.h"
#include "shell/MainWindow.h"
#include "ui/RuleGridWidget.h"
#include "ui/UndoHistory.h"
#include "TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

struct OpenConfiguration : OpenPlantA
{
    // Checked through configurationFile, so the tests can prove which tables are on disk, for
    // example that nothing is written before the host's OK or after its Cancel.
    bool exists(const char *file) const { return QFile::exists(configurationFile(file)); }
    // Reads through exe with a path relative to the project folder, so checks see the file as
    // saved rather than what the window holds.
    QByteArray read(const char *file) const { return exe.read(QStringLiteral("PROJECTS/Plant A/") + file); }

    // Opens the receive window, runs `host` in it and `import` in the import window it opens.
    void run(const char *stepButton, const std::function<void(FrameTableWindow &)> &host,
             const std::function<void(DbcImportDialog &)> &import)
    {
        // Serves every dialog opened modally while click runs, including the import window that
        // opens inside `host`; each branch returns the dialog's result so the caller of the modal
        // call gets it as it would from exec.
        modal.onDialog = [&](QDialog &dialog) -> int {
            // Checked first because the import window opens while the frame window's handler is
            // still running, nested inside `host`.
            if (auto *w = qobject_cast<DbcImportDialog *>(&dialog)) {
                import(*w);
                return w->result();
            }
            // Any dialog that is neither kind ends the whole process through qFatal, not just the
            // current test.
            auto *w = qobject_cast<FrameTableWindow *>(&dialog);
            if (!w)
                qFatal("not a frame window");
            host(*w);
            return w->result();
        };
        // The whole nested flow (frame window, import window, OK or Cancel) runs synchronously
        // inside this call.
        click(*main, stepButton);
        // Cleared because the handler captures `host` and `import` by reference; after run returns
        // they would dangle if another dialog opened.
        modal.onDialog = nullptr;
    }
};

// A failing QVERIFY here returns only from readFile; QTest still records the failure and the
// calling lambda carries on.
void readFile(DbcImportDialog &w, const QString &path)
{
    QSignalSpy read(&w, &DbcImportDialog::fileRead);
    w.openFile(path);
    // Checked straight after openFile to show the read runs in the background rather than inside
    // openFile.
    QVERIFY(w.isReading());
    // Waits up to 10 s for fileRead; a timeout fails the check instead of hanging.
    QVERIFY(read.wait(10000));
    QVERIFY(!w.isReading());
}

} // namespace

class TestDbcWindow : public QObject
{
    Q_OBJECT
private slots:
    // Follows one import end to end: node choice ticks, filter, Import, the grid filled, then OK
    // writing all three tables.
    void importFillsTheGridAndOkSavesAll()
    {
        OpenConfiguration c;
        c.run("Btn_CAN_Rec_Frame",
              [&](FrameTableWindow &host) {
                  QCOMPARE(host.Btn_ImportDbc->text(), QStringLiteral("Import CAN database…"));
                  // Opens the import window modally; the import lambda below runs to completion
                  // before the next line.
                  QTest::mouseClick(host.Btn_ImportDbc, Qt::LeftButton);
                  // Only Doors (0x180) is received by GW, so row 1 holds it and row 2 stays blank;
                  // Lights went to the send table.
                  const RuleTable &t = host.grid()->table();
                  QCOMPARE(t.text(1, Can::CobId), QStringLiteral("0x180"));
                  QCOMPARE(t.text(1, Can::Receive::Mnemonic), QStringLiteral("Doors"));
                  QCOMPARE(t.text(2, Can::CobId), QString());
                  // Nothing is written before OK.
                  QVERIFY(!c.exists("OPC_UA_Server.xml"));
                  QVERIFY(!c.exists("CAN_Send_Frames.xml"));
                  // Called directly rather than clicked, so the save runs before run returns and
                  // the file checks below see its result.
                  host.onOkClicked();
              },
              [&](DbcImportDialog &w) {
                  QCOMPARE(w.windowTitle(), QStringLiteral("Import CAN database…"));
                  readFile(w, fixturePath("dbc/clean.dbc"));
                  // clean.dbc holds two messages; the second, 0x400, carries the extended mark "x"
                  // in its own column.
                  QCOMPARE(w.LV_Messages->topLevelItemCount(), 2);
                  QCOMPARE(w.LV_Messages->topLevelItem(1)->text(DbcImportDialog::Identifier), QStringLiteral("0x400"));
                  QCOMPARE(w.LV_Messages->topLevelItem(1)->text(DbcImportDialog::Extended), QStringLiteral("x"));
                  // Choosing the gateway's node ticks what it receives and sends.
                  w.CB_Node->setCurrentIndex(w.CB_Node->findText("GW"));
                  // setCurrentIndex does not emit activated, which QComboBox only emits for user
                  // choices, so the test emits it by hand to make the dialog tick the node's
                  // messages.
                  emit w.CB_Node->activated(w.CB_Node->currentIndex());
                  // Doors (item 0) is ticked for receive and Lights (item 1) for send, matching
                  // what GW receives and sends.
                  QCOMPARE(w.LV_Messages->topLevelItem(0)->checkState(DbcImportDialog::ReceiveTick), Qt::Checked);
                  QCOMPARE(w.LV_Messages->topLevelItem(1)->checkState(DbcImportDialog::SendTick), Qt::Checked);
                  QVERIFY(w.M_Preview->toPlainText().contains("Doors.Open"));
                  QVERIFY(w.M_Preview->toPlainText().contains("Lights.Mode"));
                  // The filter hides what does not match.
                  w.E_Filter->setText("ligh");
                  QVERIFY(w.LV_Messages->topLevelItem(0)->isHidden());
                  QVERIFY(!w.LV_Messages->topLevelItem(1)->isHidden());
                  // Doors is hidden but stays ticked, and it is still imported: the file check
                  // below finds 0x180.
                  QTest::mouseClick(w.Btn_Import, Qt::LeftButton);
              });
        QVERIFY(c.read("CAN_Rec_Frames.xml").contains("COBID=\"0x180\""));
        // The extended identifier is saved with the 29-bit frame type.
        QVERIFY(c.read("CAN_Send_Frames.xml").contains("COBID=\"0x400\" CAN_Type=\"2.0B (29 bits)\""));
        const QByteArray variables = c.read("OPC_UA_Server.xml");
        // A received frame's signal becomes a read-only variable, while a sent frame's signal is
        // Read/Write.
        QVERIFY(variables.contains("Name=\"Doors.Open\" ReadWrite=\"Read Only\""));
        QVERIFY(variables.contains("Name=\"Lights.Mode\" ReadWrite=\"Read/Write\""));
        QVERIFY(c.modal.errors.isEmpty());
    }

    void cancelInTheHostWritesNothing()
    {
        OpenConfiguration c;
        c.run("Btn_CAN_Send_Frame",
              [&](FrameTableWindow &host) {
                  QTest::mouseClick(host.Btn_ImportDbc, Qt::LeftButton);
                  // Lights was ticked for send, so the send window's first row now holds 0x400.
                  QCOMPARE(host.grid()->table().text(1, Can::CobId), QStringLiteral("0x400"));
                  QTest::mouseClick(host.Btn_Cancel, Qt::LeftButton); // discarding answered Yes
              },
              [&](DbcImportDialog &w) {
                  readFile(w, fixturePath("dbc/clean.dbc"));
                  // Ticks are set on the items directly rather than through a node, and Import is
                  // triggered by calling its slot.
                  w.LV_Messages->topLevelItem(1)->setCheckState(DbcImportDialog::SendTick, Qt::Checked);
                  w.LV_Messages->topLevelItem(0)->setCheckState(DbcImportDialog::ReceiveTick, Qt::Checked);
                  w.onImportClicked();
              });
        // Cancel discards the receive and variable tables the import filled, along with the host's
        // own table.
        QVERIFY(!c.exists("CAN_Send_Frames.xml"));
        QVERIFY(!c.exists("CAN_Rec_Frames.xml"));
        QVERIFY(!c.exists("OPC_UA_Server.xml"));
    }

    void aBrokenFileIsShownAndImportsNothing()
    {
        OpenConfiguration c;
        c.run("Btn_CAN_Rec_Frame",
              [&](FrameTableWindow &host) {
                  QTest::mouseClick(host.Btn_ImportDbc, Qt::LeftButton);
                  // The import window was rejected, so the grid's first row stays empty.
                  QCOMPARE(host.grid()->table().text(1, Can::CobId), QString());
                  QTest::mouseClick(host.Btn_Cancel, Qt::LeftButton); // discarding answered Yes
              },
              [&](DbcImportDialog &w) {
                  readFile(w, fixturePath("dbc/broken-signal.dbc"));
                  QVERIFY(w.L_Status->text().contains("line 5, column 16"));
                  QCOMPARE(w.LV_Messages->topLevelItemCount(), 0);
                  // With no messages there is nothing to tick, so Import stays disabled.
                  QVERIFY(!w.Btn_Import->isEnabled());
                  w.reject();
              });
    }

    // An import is one edit of the window it was made from, whichever tables it
    // fills: Cancel asks, one Undo takes back all of it, OK saves what is left.
    void importIsOneEditOfItsWindow_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::addColumn<bool>("receive"); // Doors ticked for receive
        QTest::addColumn<bool>("send");    // Lights ticked for send
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QStringList>("saved"); // the other tables' files written

        // The main window's button names choose which frame window hosts the import.
        const QByteArray receive = "Btn_CAN_Rec_Frame";
        const QByteArray send = "Btn_CAN_Send_Frame";
        const QString sendFile = "CAN_Send_Frames.xml";
        const QString receiveFile = "CAN_Rec_Frames.xml";
        const QString variables = "OPC_UA_Server.xml";
        // OK in the receive window with both ticked writes the send table and the variables
        // alongside the host's own file.
        QTest::newRow("receive window, both, OK") << receive << true << true << "ok" << QStringList{sendFile, variables};
        // After Undo the host still closes with OK, yet no other table is written, because the
        // undone import took those tables back with it.
        QTest::newRow("receive window, both, undone") << receive << true << true << "undo" << QStringList{};
        QTest::newRow("receive window, send only, undone") << receive << false << true << "undo" << QStringList{};
        QTest::newRow("receive window, send only, Cancel") << receive << false << true << "cancel" << QStringList{};
        // Redo restores the whole import, so OK writes the other tables again.
        QTest::newRow("receive window, send only, redone")
            << receive << false << true << "redo" << QStringList{sendFile, variables};
        QTest::newRow("send window, receive only, Cancel") << send << true << false << "cancel" << QStringList{};
        QTest::newRow("send window, both, undone") << send << true << true << "undo" << QStringList{};
        // The send window hosting a receive-only import saves the receive table and variables; its
        // own file gets no frames.
        QTest::newRow("send window, receive only, OK")
            << send << true << false << "ok" << QStringList{receiveFile, variables};
    }

    void importIsOneEditOfItsWindow()
    {
        QFETCH(QByteArray, window);
        QFETCH(bool, receive);
        QFETCH(bool, send);
        QFETCH(QString, finish);
        QFETCH(QStringList, saved);

        OpenConfiguration c;
        // The host's own file is always written on OK, so it is checked apart from the other
        // tables.
        const char *hostFile = window == "Btn_CAN_Rec_Frame" ? "CAN_Rec_Frames.xml" : "CAN_Send_Frames.xml";
        c.run(window.constData(),
              [&](FrameTableWindow &host) {
                  QSignalSpy closed(&host, &QDialog::finished);
                  QPushButton &undo = *host.tools()->undoButtons()->Btn_Undo;
                  QPushButton &redo = *host.tools()->undoButtons()->Btn_Redo;
                  // A copy taken before the import, for comparison after Undo.
                  const RuleTable loaded = host.grid()->table();
                  // A freshly opened window has no history.
                  QVERIFY(!undo.isEnabled());
                  QTest::mouseClick(host.Btn_ImportDbc, Qt::LeftButton);
                  QVERIFY(host.isModified());
                  QVERIFY(undo.isEnabled());
                  // Both undo and redo first undo the import.
                  if (finish == "undo" || finish == "redo") {
                      QTest::mouseClick(&undo, Qt::LeftButton);
                      QVERIFY(sameRules(host.grid()->table(), loaded));
                      QVERIFY(!host.isModified());
                      // A disabled Undo button shows that a single step covered every table the
                      // import touched.
                      QVERIFY(!undo.isEnabled()); // one step took it all back
                  }
                  if (finish == "redo") {
                      QTest::mouseClick(&redo, Qt::LeftButton);
                      QVERIFY(host.isModified());
                  }
                  if (finish == "cancel") {
                      // The first discard question is answered No, so the window must stay open.
                      c.modal.answers = {false};
                      QTest::mouseClick(host.Btn_Cancel, Qt::LeftButton);
                      // One question was asked and no finished signal followed.
                      QCOMPARE(c.modal.questions.size(), 1);
                      QCOMPARE(closed.size(), 0);
                      QTest::mouseClick(host.Btn_Cancel, Qt::LeftButton); // answered Yes
                      QCOMPARE(c.modal.questions.size(), 2);
                      QCOMPARE(closed.size(), 1);
                      // Returns before OK so the window is closed only by its Cancel.
                      return;
                  }
                  host.onOkClicked();
                  QCOMPARE(closed.size(), 1);
                  // OK after an import asks nothing.
                  QVERIFY(c.modal.questions.isEmpty());
              },
              [&](DbcImportDialog &w) {
                  readFile(w, fixturePath("dbc/clean.dbc"));
                  // Ticks are chosen by message name, not by row, so the order of the list does
                  // not matter.
                  for (int i = 0; i < w.LV_Messages->topLevelItemCount(); ++i) {
                      QTreeWidgetItem *item = w.LV_Messages->topLevelItem(i);
                      if (item->text(DbcImportDialog::Name) == "Doors" && receive)
                          item->setCheckState(DbcImportDialog::ReceiveTick, Qt::Checked);
                      if (item->text(DbcImportDialog::Name) == "Lights" && send)
                          item->setCheckState(DbcImportDialog::SendTick, Qt::Checked);
                  }
                  w.onImportClicked();
              });
        for (const char *file : {"CAN_Rec_Frames.xml", "CAN_Send_Frames.xml", "OPC_UA_Server.xml"}) {
            // The host file is skipped here and checked below.
            if (qstrcmp(file, hostFile) != 0)
                QVERIFY2(c.exists(file) == saved.contains(file), file);
        }
        // The host's own file holds what its window showed at OK.
        const bool imported = finish == "ok" || finish == "redo";
        // Whether the import ticked frames of the host's own kind; for example, receive window,
        // send only, redo gives imported true and hostRows false, so the host file holds no COBID
        // while the send file is saved.
        const bool hostRows = window == "Btn_CAN_Rec_Frame" ? receive : send;
        if (finish != "cancel")
            QCOMPARE(c.read(hostFile).contains("COBID="), imported && hostRows);
        else
            QVERIFY(!c.exists(hostFile));
        // No error dialog was shown in any row.
        QVERIFY(c.modal.errors.isEmpty());
    }

    // The list: Import only with a tick, counts that follow the filter, the
    // extended mark in its own column, numeric sorting; the preview names
    // which frame byte goes to which position.
    void listAndPreviewSayWhatImportDoes()
    {
        // The bus file is written by hand so its identifiers, scalings and stray comment are known
        // exactly.
        QTemporaryDir dir;
        const QString path = dir.filePath("bus.dbc");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Battery's DBC identifier 2564874256 is 0x98E0E010; bit 31 is the DBC extended flag, so
        // the list shows 0x18E0E010 with the extended mark. Use is 16 bits from bit 0,
        // little-endian (@1), unsigned, factor 10, offset −1000. The CM_ line refers to message
        // 145, which the file does not define.
        file.write("BO_ 2564874256 Battery: 2 BMS\n"
                   " SG_ Use : 0|16@1+ (10,-1000) [0|0] \"Wh/km\" GW\n"
                   "BO_ 32 Small: 1 BMS\n SG_ S : 0|8@1+ (0.5,20) [0|0] \"\" GW\n"
                   "BO_ 256 Mid: 1 BMS\n SG_ M : 0|8@1- (1,0) [0|0] \"\" GW\n"
                   "CM_ 145 \"attached to nothing\";\n");
        file.close();
        OpenConfiguration c;
        c.run("Btn_CAN_Rec_Frame",
              [&](FrameTableWindow &host) {
                  QTest::mouseClick(host.Btn_ImportDbc, Qt::LeftButton);
                  QTest::mouseClick(host.Btn_Cancel, Qt::LeftButton);
              },
              [&](DbcImportDialog &w) {
                  readFile(w, path);
                  QTreeWidget &list = *w.LV_Messages;
                  QTreeWidgetItem *battery = list.topLevelItem(0);
                  QCOMPARE(battery->text(DbcImportDialog::Identifier), QStringLiteral("0x18E0E010"));
                  QCOMPARE(battery->text(DbcImportDialog::Extended), QStringLiteral("x"));
                  QCOMPARE(list.topLevelItem(1)->text(DbcImportDialog::Extended), QString());
                  // Nothing is ticked after reading, so Import stays disabled.
                  QCOMPARE(w.L_Status->text(), QStringLiteral("3 messages read — 0 ticked"));
                  QVERIFY(!w.Btn_Import->isEnabled());

                  battery->setCheckState(DbcImportDialog::ReceiveTick, Qt::Checked);
                  // One tick is enough to enable Import.
                  QVERIFY(w.Btn_Import->isEnabled());
                  const QString preview = w.M_Preview->toPlainText();
                  QVERIFY2(preview.contains("0x18E0E010 2.0B (29 bits) Battery"), qPrintable(preview));
                  // The Intel byte order of Use maps frame bytes 1 and 2 to positions 0 and 1 in
                  // order.
                  QVERIFY2(preview.contains("frame byte 1 → position 0, frame byte 2 → position 1"), qPrintable(preview));
                  QVERIFY2(preview.contains("Battery.Use (UInt16): position 0–1  ×10 −1000 Wh/km"), qPrintable(preview));
                  // The stray CM_ line is counted in the preview rather than failing the read.
                  QVERIFY2(preview.contains("unknown sections): 1"), qPrintable(preview));

                  w.E_Filter->setText("m");
                  // "m" matches Small and Mid but not Battery; the tick count still includes
                  // hidden Battery, giving "2 of 3 shown — 1 ticked".
                  QCOMPARE(w.L_Status->text(), QStringLiteral("2 of 3 messages shown — 1 ticked"));
                  battery->setCheckState(DbcImportDialog::ReceiveTick, Qt::Unchecked);
                  // Unticking the only ticked message disables Import again.
                  QVERIFY(!w.Btn_Import->isEnabled());
                  w.E_Filter->clear();

                  // Identifiers sort by value, not as text.
                  QHeaderView &header = *list.header();
                  // Clicks 4 px inside the Identifier header section to sort by it.
                  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                                    QPoint(header.sectionViewportPosition(DbcImportDialog::Identifier) + 4, 4));
                  QStringList names;
                  for (int i = 0; i < list.topLevelItemCount(); ++i)
                      names.append(list.topLevelItem(i)->text(DbcImportDialog::Name));
                  // By value, 0x20 < 0x100 < 0x18E0E010; sorting as text would give Mid, Battery,
                  // Small.
                  QCOMPARE(names, (QStringList{"Small", "Mid", "Battery"}));
                  // Sorted, the ticks still pick their own messages.
                  list.topLevelItem(0)->setCheckState(DbcImportDialog::ReceiveTick, Qt::Checked);
                  // The plan follows the ticked item, not its former row, so its first frame is
                  // Small.
                  QCOMPARE(w.plan().frames.value(0).name, QStringLiteral("Small"));
                  w.reject();
              });
    }

    // OK after an import saves the window's table and the tables the import
    // filled as one change: stopped dead at each step (as a kill would), then
    // the next access, the three files are all there or none is.
    void okSavesEveryImportedTableTogether()
    {
        const char *files[] = {"CAN_Rec_Frames.xml", "CAN_Send_Frames.xml", "OPC_UA_Server.xml"};
        // Unknown until the first, uninterrupted pass; the loop condition is re-read each time, so
        // the loop then runs stop = 0 … steps.
        int steps = -1;
        for (int stop = -1; stop <= steps; ++stop) {
            OpenConfiguration c;
            c.run("Btn_CAN_Rec_Frame",
                  [&](FrameTableWindow &host) {
                      QTest::mouseClick(host.Btn_ImportDbc, Qt::LeftButton);
                      // Makes the next commit stop after `stop` steps, as a killed process would.
                      FileTransaction::stopAfterSteps(stop);
                      host.onOkClicked();
                      // Reset so saves made later in the run complete fully.
                      FileTransaction::stopAfterSteps(-1);
                      // The window is accepted only when the commit completed, meaning it was
                      // uninterrupted or stopped after its final step.
                      QCOMPARE(host.result() == QDialog::Accepted, stop < 0 || stop == steps);
                  },
                  [&](DbcImportDialog &w) {
                      readFile(w, fixturePath("dbc/clean.dbc"));
                      w.CB_Node->setCurrentIndex(w.CB_Node->findText("GW"));
                      emit w.CB_Node->activated(w.CB_Node->currentIndex());
                      QTest::mouseClick(w.Btn_Import, Qt::LeftButton);
                  });
            if (stop < 0) {
                // The uninterrupted pass records how many steps a full commit takes.
                steps = FileTransaction::lastCommitSteps();
                QVERIFY(steps > 0);
            }
            // The next access after the interrupted commit; opening must succeed, with nullopt
            // meaning no error, before the files are counted.
            ConfigurationAccess access;
            QCOMPARE(access.open(QFileInfo(c.configurationFile("ParGen.xml")).path(), ConfigurationAccess::Read, c.main->context().lang),
                     std::nullopt);
            int written = 0;
            for (const char *file : files)
                written += c.exists(file);
            // A partial set, one or two files, would mean the tables were not saved as one change.
            QVERIFY2(written == 0 || written == 3, qPrintable(QString("stopped after %1 steps").arg(stop)));
            if (written) {
                // When the files are there, they hold the imported frames and variables rather
                // than older content.
                QVERIFY(c.read("CAN_Rec_Frames.xml").contains("COBID=\"0x180\""));
                QVERIFY(c.read("CAN_Send_Frames.xml").contains("COBID=\"0x400\""));
                QVERIFY(c.read("OPC_UA_Server.xml").contains("Name=\"Lights.Mode\""));
            }
        }
    }
};

QTEST_MAIN(TestDbcWindow)
#include "test_dbc_window.moc"
