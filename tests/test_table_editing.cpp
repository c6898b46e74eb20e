// The table windows at a spreadsheet's pace, driven through their widgets:
// typed byte positions, cell blocks through the clipboard, find, undo and
// redo back to the opening, and the two CSV buttons.

#include "TestSupport.h"

#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "editors/TableTools.h"
#include "editors/VariablesWindow.h"
#include "editors/CommunicationWindow.h"
#include "editors/ReceiveFramesWindow.h"
#include "ui/AppContext.h"
#include "ui/GridHistory.h"
#include "ui/RuleGridWidget.h"
#include "ui/UndoHistory.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace {

// Two receive frames: row 1 enabled "pump" with Dim 2 and bytes 10 and 11, row 2 disabled "valve
// speed" with Dim 1 and Byte1 None. Saved files are compared with these bytes, trailing comment
// included.
const QByteArray ReceiveFile =
    "<Receive_Frames><row Enable=\"Y\" COBID=\"0x181\" CAN_Type=\"2.0A (11 bits)\" Dim=\"2\" TimeOut=\"0\" Byte1=\"10\" "
    "Byte2=\"11\" Byte3=\"\" Byte4=\"\" Byte5=\"\" Byte6=\"\" Byte7=\"\" Byte8=\"\" Mnemonic=\"pump\"/>"
    "<row Enable=\"N\" COBID=\"0x182\" CAN_Type=\"2.0A (11 bits)\" Dim=\"1\" TimeOut=\"0\" Byte1=\"None\" Byte2=\"\" "
    "Byte3=\"\" Byte4=\"\" Byte5=\"\" Byte6=\"\" Byte7=\"\" Byte8=\"\" Mnemonic=\"valve speed\"/>"
    "</Receive_Frames><!--SW_VERSION = 1.001-->";

// A configuration folder and the context the windows read.
struct Setup
{
    // Members are built in order, so the folder exists before the constructor fills the context's
    // paths from it.
    QTemporaryDir dir;
    // The tests read the error and info texts it keeps, and its onDialog answers the next dialog.
    ModalScript modal;
    AppContext context;

    Setup()
    {
        context.lang.reset();
        // Only the receive table is written; the other paths name files not yet in the folder.
        context.state.configurationPath = dir.path();
        context.state.opcUaServerFile = dir.filePath("OPC_UA_Server.xml");
        context.state.receiveFramesFile = dir.filePath("CAN_Rec_Frames.xml");
        context.state.parGenFile = dir.filePath("ParGen.xml");
        write("CAN_Rec_Frames.xml", ReceiveFile);
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        // A failed write ends the whole run through qFatal instead of letting a test go on against
        // a missing file.
        if (!writeFile(dir.filePath(name), bytes))
            qFatal("cannot write %s", qPrintable(name));
    }

    QByteArray read(const QString &name) const { return readFile(dir.filePath(name)); }

    // The next file dialog picks `path`.
    void pickFile(const QString &path)
    {
        // The lambda keeps its own copy of path, so the caller's string need not outlive this
        // call.
        modal.onDialog = [path](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            // Any dialog other than a file dialog stops the run, since the script only knows how
            // to pick a file.
            if (!files)
                qFatal("not a file dialog");
            files->selectFile(path);
            // Returning Accepted stands for the user confirming the choice.
            return int(QDialog::Accepted);
        };
    }
};

void show(QWidget &window)
{
    window.show();
    // Keys and clicks are only sent once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// Every cell of every row, read-only flags included.
QStringList dump(const RuleTable &table)
{
    QStringList cells;
    // Rows and columns start at 1, so index 0 stays out of the dump; the "(ro)" mark makes a
    // change of lock alone show as a difference.
    for (int row = 1; row < table.rowCount(); ++row) {
        for (int column = 1; column < table.columnCount(); ++column) {
            QString cell = table.isCheckboxCell(row, column) ? QString(table.isChecked(row, column) ? "[x]" : "[ ]")
                                                             : table.text(row, column);
            if (table.isReadOnly(row, column))
                cell += "(ro)";
            cells << cell;
        }
    }
    return cells;
}

// Types `text` into a cell as a user does: the first key opens the editor.
QComboBox *typeInto(RuleGridWidget &grid, int row, int column, const QString &text)
{
    grid.setCurrentCell(row, column);
    // The first character opens the cell's editor, e.g. "1" of "1999"; the rest, "999", goes into
    // the editor's line edit.
    QTest::keyClicks(&grid, text.left(1));
    const QList<QComboBox *> combos = grid.findChildren<QComboBox *>();
    // With no editor, or more than one, there is no single field to type into, and nullptr tells
    // the caller.
    if (combos.size() != 1)
        return nullptr;
    QTest::keyClicks(combos.first()->lineEdit(), text.mid(1));
    // Return hands the typed text to the cell's check.
    QTest::keyClick(combos.first()->lineEdit(), Qt::Key_Return);
    return combos.first();
}

bool editorOpen(RuleGridWidget &grid)
{
    // An editor still open shows as a combo box under the grid.
    return !grid.findChildren<QComboBox *>().isEmpty();
}

} // namespace

class TestTableEditing : public QObject
{
    Q_OBJECT
private slots:
    // A byte-position cell takes exactly the number typed, or None; anything
    // else is refused with the check's message and the editor stays open.
    void typedPositions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell"); // empty: refused
        // Accepted numbers at both ends of the range and between, None in either case, and refused
        // values: past the range, longer than an entry, or not numbers.
        QTest::newRow("0") << "0" << "0";
        QTest::newRow("1999") << "1999" << "1999";
        QTest::newRow("250") << "250" << "250";
        // "2500" must not be taken as "250", an entry it begins with.
        QTest::newRow("2500 is not 250") << "2500" << "";
        QTest::newRow("2000") << "2000" << "";
        QTest::newRow("None") << "None" << "None";
        QTest::newRow("none") << "none" << "None";
        QTest::newRow("words") << "abc" << "";
    }

    void typedPositions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        // Byte3 is two columns after Byte1; row 2 has it empty.
        const int byte3 = Can::Receive::Byte1 + 2;
        QComboBox *combo = typeInto(grid, 2, byte3, typed);
        QVERIFY(combo);
        QVERIFY(combo->isEditable());
        if (cell.isEmpty()) {
            QCOMPARE(s.modal.errors, QStringList{"Error row 2!! Byte3 must be between 0 and 1999 or None"});
            QVERIFY(editorOpen(grid));
            // A refused value leaves the cell empty while the editor stays open.
            QCOMPARE(grid.table().text(2, byte3), QString());
            // Put right in the same editor, it is taken.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), "17");
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
            cell = "17";
        } else {
            QVERIFY(s.modal.errors.isEmpty());
        }
        QTRY_VERIFY(!editorOpen(grid));
        QCOMPARE(grid.table().text(2, byte3), cell);
        // The list holds 2001 entries: 0 to 1999 is 2000 numbers, plus None; a typed value must
        // not grow it.
        QCOMPARE(grid.ruleModel()->listModel(byte3)->rowCount(), 2001); // typing adds nothing to the list
    }

    void copyAndPasteBlocks()
    {
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        RuleGridModel &model = *grid.ruleModel();

        // Rows 1 and 2 selected from their numbers, copied with Ctrl+C.
        grid.selectionModel()->select(QItemSelection(model.cellIndex(1, 1), model.cellIndex(2, 14)),
                                      QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        // Cells are joined by tabs and each row ends with a newline; empty cells give empty
        // fields, e.g. seven tabs between "11" and "pump".
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("Y\t0x181\t2.0A (11 bits)\t2\t0\t10\t11\t\t\t\t\t\t\tpump\n"
                         "N\t0x182\t2.0A (11 bits)\t1\t0\tNone\t\t\t\t\t\t\t\tvalve speed\n"));

        // Pasted at row 5 from a spreadsheet's text: written, and selected.
        grid.setCurrentCell(5, 1);
        // The clipboard still holds the copied two rows, so they land on rows 5 and 6.
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(s.modal.errors.isEmpty());
        QCOMPARE(grid.table().text(5, Can::CobId), QString("0x181"));
        QCOMPARE(grid.table().text(6, Can::Receive::Mnemonic), QString("valve speed"));
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 28);

        // A block running past the last row is refused whole.
        const QStringList before = dump(grid.table());
        grid.setCurrentCell(512, 1);
        // A 2-row block from row 512 runs past the table's end and is refused with one message.
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(s.modal.errors.size(), 1);
        QCOMPARE(s.modal.errors.first(),
                 QString("The clipboard holds 2 rows and 14 columns: from row 512, column Enable they do not fit in the table"));
        // A position the list does not offer, in the middle of a block.
        QApplication::clipboard()->setText("1\t2\n3\t2500\n");
        grid.setCurrentCell(3, Can::Receive::Byte1);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(s.modal.errors.size(), 2);
        QCOMPARE(s.modal.errors.last(), QString("Row 4, Byte2: \"2500\" is not an entry of the list"));
        // Neither refused paste changed any cell, not even the block's valid ones.
        QCOMPARE(dump(grid.table()), before);
    }

    // CobIDs pasted without their Type get the default one, as typed ones do.
    void pastedCobIdsGetTheDefaultType()
    {
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        grid.setFocus();
        // Two rows over Enable and CobId from row 3; the second row's Enable field is empty.
        QApplication::clipboard()->setText("Y\t0x300\n\t0x301\n");
        grid.setCurrentCell(3, Can::Enable);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        // Two columns wide from CobId, this block covers Type too, with an empty field.
        QApplication::clipboard()->setText("0x302\t\n");
        grid.setCurrentCell(5, Can::CobId);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(s.modal.errors.isEmpty());
        QCOMPARE(grid.table().text(3, Can::Type), QString(Can::Type11Bit));
        QCOMPARE(grid.table().text(4, Can::Type), QString(Can::Type11Bit));
        QCOMPARE(grid.table().text(5, Can::CobId), QString("0x302"));
        QCOMPARE(grid.table().text(5, Can::Type), QString()); // the block held the Type, empty
        // One step: the paste and the Type it gave.
        w.tools()->history()->undo();
        // The first undo takes back the row 5 paste, the second the row 3 paste with its default
        // Types, leaving row 3 empty again.
        w.tools()->history()->undo();
        QCOMPARE(grid.table().text(3, Can::CobId), QString());
        QCOMPARE(grid.table().text(3, Can::Type), QString());
    }

    // Pasting a Type runs the type rule on the row, as Paste Row does.
    void pasteFollowsTheTypeRule()
    {
        Setup s;
        VariablesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ASG;
        QApplication::clipboard()->setText("int16\t7\t5\n");
        grid.setCurrentCell(1, OpcUa::Type);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(s.modal.errors.isEmpty());
        // The lower-case "int16" is stored as "Int16".
        QCOMPARE(grid.table().text(1, OpcUa::Type), QString("Int16"));
        QCOMPARE(grid.table().text(1, OpcUa::Length), QString("5"));
        // After the paste the type rule leaves Length at 5 and locked, and sets ReadWrite.
        QVERIFY(grid.table().isReadOnly(1, OpcUa::Length));
        QCOMPARE(grid.table().text(1, OpcUa::ReadWrite), QString("Read/Write"));
    }

    // Each Return moves the current cell to the next match, starting over after the last.
    void findWrapsAround()
    {
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        TableTools &tools = *w.tools();
        grid.setFocus();
        // Ctrl+F on the grid moves focus to the find field; QTRY_VERIFY waits for that.
        QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(tools.E_Find->hasFocus());
        // "0X18" matches both 0x181 and 0x182, so the search ignores case.
        QTest::keyClicks(tools.E_Find, "0X18");
        QTest::keyClick(tools.E_Find, Qt::Key_Return);
        QCOMPARE(grid.currentCell(), (GridCell{1, Can::CobId}));
        QTest::keyClick(tools.E_Find, Qt::Key_Return);
        QCOMPARE(grid.currentCell(), (GridCell{2, Can::CobId}));
        QTest::keyClick(tools.E_Find, Qt::Key_Return);
        QCOMPARE(grid.currentCell(), (GridCell{1, Can::CobId}));
        QVERIFY(tools.E_Find->hasFocus());

        tools.E_Find->setText("absent");
        // findNext returns false when nothing matches and leaves the current cell where it was;
        // the reason goes into the field's tooltip.
        QVERIFY(!tools.findNext());
        QCOMPARE(grid.currentCell(), (GridCell{1, Can::CobId}));
        QCOMPARE(tools.E_Find->toolTip(), QString("\"absent\" is not in the table"));
    }

    // Every kind of edit, one step each, undone back to the opening and redone.
    void undoAndRedoEveryKindOfEdit()
    {
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        RuleGridModel &model = *grid.ruleModel();
        TableTools &tools = *w.tools();
        QVERIFY(!tools.undoButtons()->Btn_Undo->isEnabled());

        // states[0] is the table as opened; each step() appends the table after one action.
        QList<QStringList> states{dump(grid.table())};
        auto step = [&] {
            QCoreApplication::processEvents(); // one user action ends with the event loop turn
            states.append(dump(grid.table()));
        };
        // A cell edit; a typed position; Delete Row; Insert Row; Copy and Paste Row; a block; an import.
        model.setData(model.cellIndex(1, Can::Receive::Mnemonic), "pump 1");
        step();
        QVERIFY(typeInto(grid, 2, Can::Receive::Byte1, "42"));
        step();
        // With row 1 current, Delete Row removes the row just renamed "pump 1".
        grid.setCurrentCell(1, 1);
        QTest::mouseClick(w.Btn_DelRow, Qt::LeftButton);
        step();
        QTest::mouseClick(w.Btn_InsRow, Qt::LeftButton);
        step();
        grid.setCurrentCell(2, 1);
        // Copy Row alone changes nothing and gets no step; the paste at row 4 is the step.
        QTest::mouseClick(w.Btn_CopyRow, Qt::LeftButton);
        grid.setCurrentCell(4, 1);
        QTest::mouseClick(w.Btn_PasteRow, Qt::LeftButton);
        step();
        QApplication::clipboard()->setText("0x300\t2.0B (29 bits)\n");
        grid.setCurrentCell(6, Can::CobId);
        grid.setFocus(); // Ctrl+V is the grid's own key
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        step();
        const QString csv = s.dir.filePath("in.csv");
        // A semicolon-separated CSV with CRLF line ends; the import puts its row at table row 1,
        // as a check below shows.
        s.write("in.csv", "COBID;Dim;Mnemonic\r\n0x7FF;8;from a spreadsheet\r\n");
        s.pickFile(csv);
        QTest::mouseClick(tools.Btn_ImportCsv, Qt::LeftButton);
        step();
        QApplication::setActiveWindow(&w); // as when the file dialog closes
        grid.setFocus();
        QVERIFY2(s.modal.errors.isEmpty(), qPrintable(s.modal.errors.join('|')));
        // Each recorded action must have changed the table, so no two undo steps give the same
        // state.
        for (int i = 1; i < states.size(); ++i)
            QVERIFY2(states[i] != states[i - 1], qPrintable(QString("step %1 changed nothing").arg(i)));
        QCOMPARE(grid.table().text(1, Can::Receive::Mnemonic), QString("from a spreadsheet"));
        // Seven actions give eight states and seven undo entries, one per action.
        QCOMPARE(tools.history()->stack()->count(), states.size() - 1);

        QVERIFY(tools.undoButtons()->Btn_Undo->isEnabled());
        // Ctrl+Z once per step walks back from states[6] down to states[0].
        for (int i = states.size() - 2; i >= 0; --i) {
            QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(dump(grid.table()), states[i]);
        }
        QVERIFY(!tools.undoButtons()->Btn_Undo->isEnabled());
        QVERIFY(tools.history()->isAtStart());
        for (int i = 1; i < states.size(); ++i) {
            // Redo alternates between Ctrl+Y on odd steps and the Redo button on even ones, so
            // both routes are checked.
            if (i % 2)
                QTest::keyClick(&grid, Qt::Key_Y, Qt::ControlModifier);
            else
                QTest::mouseClick(tools.undoButtons()->Btn_Redo, Qt::LeftButton);
            QCOMPARE(dump(grid.table()), states[i]);
        }
        QVERIFY(!tools.undoButtons()->Btn_Redo->isEnabled());

        // Undo, then a new edit: the undone steps are gone.
        QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo: nothing left
        QCOMPARE(dump(grid.table()), states.last());
        QTest::mouseClick(tools.undoButtons()->Btn_Undo, Qt::LeftButton);
        // An edit after an undo drops the entries that could have been redone.
        model.setData(model.cellIndex(3, Can::Receive::Mnemonic), "new");
        QVERIFY(!tools.history()->canRedo());

        // Cancel ends the history; the next opening starts from the file.
        QTest::mouseClick(w.Btn_Cancel, Qt::LeftButton);
        QVERIFY(!tools.history()->canUndo());
        // Cancel leaves the file byte for byte as written.
        QCOMPARE(s.read("CAN_Rec_Frames.xml"), ReceiveFile);
        // Showing the window again reloads the table, which must match the opening state with
        // nothing to undo.
        show(w);
        QCOMPARE(dump(grid.table()), states.first());
        QVERIFY(!tools.undoButtons()->Btn_Undo->isEnabled());
    }

    // The type rule's lock is part of the row an undo restores.
    void undoRestoresTheLengthLock()
    {
        Setup s;
        VariablesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ASG;
        // choose comes from TestSupport; with String the Length cell is editable and holds 10, as
        // the end of the test checks.
        choose(grid, 1, OpcUa::Type, "String");
        QCoreApplication::processEvents();
        const QStringList string = dump(grid.table());
        choose(grid, 1, OpcUa::Type, "Int16");
        QVERIFY(grid.table().isReadOnly(1, OpcUa::Length));
        w.tools()->history()->undo();
        QCOMPARE(dump(grid.table()), string);
        // Undo restores the lock flag along with the cell's text.
        QVERIFY(!grid.table().isReadOnly(1, OpcUa::Length));
        QCOMPARE(grid.table().text(1, OpcUa::Length), QString("10"));
    }

    // The communication window: typing in a field is one step, each other
    // field another; Ctrl+Z in a field undoes the window's steps.
    void undoInTheCommunicationWindow()
    {
        Setup s;
        CommunicationWindow w(s.context);
        show(w);
        // Keys go to the focused widget of the active window.
        QApplication::setActiveWindow(&w);
        UndoHistory &history = *w.history();
        const CommunicationSettings opened = w.values();
        QVERIFY(!w.undoButtons()->Btn_Undo->isEnabled());

        w.E_OPC_UA_Server_Port->setFocus();
        w.E_OPC_UA_Server_Port->selectAll();
        // The four keystrokes make one step: with the check box and the baud rate below, the
        // history counts 3.
        QTest::keyClicks(w.E_OPC_UA_Server_Port, "4841");
        const CommunicationSettings typed = w.values();
        QTest::mouseClick(w.CB_OPC_UA_Server_En_GAT, Qt::LeftButton);
        // The modulo wraps from the last baud rate to the first, so the index always changes when
        // there is more than one entry.
        w.CB_CAN_Baudrate->setCurrentIndex((w.CB_CAN_Baudrate->currentIndex() + 1) % w.CB_CAN_Baudrate->count());
        const CommunicationSettings last = w.values();
        QCOMPARE(history.stack()->count(), 3);
        QVERIFY(w.undoButtons()->Btn_Undo->isEnabled());

        // The NTP field has no edit of its own; Ctrl+Z there still undoes the window's steps.
        w.E_NTP_Poll_Time->setFocus();
        QTest::keyClick(w.E_NTP_Poll_Time, Qt::Key_Z, Qt::ControlModifier);
        // Two undos take back the baud rate and the check box, leaving the typed port.
        QTest::keyClick(w.E_NTP_Poll_Time, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.values() == typed);
        QTest::keyClick(w.E_NTP_Poll_Time, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.values() == opened);
        QVERIFY(history.isAtStart());
        // The Redo button, Ctrl+Y and Ctrl+Shift+Z each redo one step: the port, then the check
        // box, then the baud rate.
        QTest::mouseClick(w.undoButtons()->Btn_Redo, Qt::LeftButton);
        QVERIFY(w.values() == typed);
        QTest::keyClick(w.E_NTP_Poll_Time, Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(w.E_NTP_Poll_Time, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.values() == last);

        QTest::mouseClick(w.Btn_Cancel, Qt::LeftButton);
        // Cancel clears the history.
        QVERIFY(!history.canUndo());
    }

    void csvButtons()
    {
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        TableTools &tools = *w.tools();
        QCOMPARE(tools.Btn_ExportCsv->text(), QString("Export CSV"));
        QCOMPARE(tools.Btn_ImportCsv->text(), QString("Import CSV"));

        const QString out = s.dir.filePath("out.csv");
        s.pickFile(out);
        QTest::mouseClick(tools.Btn_ExportCsv, Qt::LeftButton);
        // Export writes three leading bytes, a header of column names and each row with commas and
        // CRLF line ends; empty cells give empty fields.
        QCOMPARE(s.read("out.csv"),
                 "\xEF\xBB\xBF" "Enable,COBID,CAN_Type,Dim,TimeOut,Byte1,Byte2,Byte3,Byte4,Byte5,Byte6,Byte7,Byte8,Mnemonic\r\n"
                 "Y,0x181,2.0A (11 bits),2,0,10,11,,,,,,,pump\r\n"
                 "N,0x182,2.0A (11 bits),1,0,None,,,,,,,,valve speed\r\n");

        // A refused file: the message names the file and the place; nothing changes.
        const QStringList before = dump(grid.table());
        s.write("bad.csv", "COBID,Dim,Byte1\r\n0x181,1,1\r\n0x182,1,2000\r\n");
        s.pickFile(s.dir.filePath("bad.csv"));
        QTest::mouseClick(tools.Btn_ImportCsv, Qt::LeftButton);
        QCOMPARE(s.modal.errors.size(), 1);
        // Only the end of the message is checked: the file line, table row, column and value.
        QVERIFY(s.modal.errors.first().endsWith("\nFile line 3, table row 2, Byte1: \"2000\" is not an entry of the list"));
        QCOMPARE(dump(grid.table()), before);
        // A refused import adds no undo step.
        QVERIFY(!tools.history()->canUndo());

        // The exported file edited and imported back, then saved by OK.
        s.write("out.csv", s.read("out.csv").replace("pump", "\"pump, main\""));
        s.pickFile(out);
        QTest::mouseClick(tools.Btn_ImportCsv, Qt::LeftButton);
        // The count is still 1: this import adds no error.
        QCOMPARE(s.modal.errors.size(), 1);
        QCOMPARE(grid.table().text(1, Can::Receive::Mnemonic), QString("pump, main"));
        QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        QByteArray expected = ReceiveFile;
        // OK saves the table: the file differs from ReceiveFile only in "pump" becoming "pump,
        // main"; "valve speed" is not touched by the replace.
        QCOMPARE(s.read("CAN_Rec_Frames.xml"), expected.replace("\"pump\"", "\"pump, main\""));
    }

    // A successful import says how many rows it read; a refused one lists
    // every bad line in one box and changes nothing.
    void csvImportTellsRowsOrEveryBadLine()
    {
        Setup s;
        ReceiveFramesWindow w(s.context);
        show(w);
        RuleGridWidget &grid = *w.ACG_CAN_Receive;
        TableTools &tools = *w.tools();

        const QStringList before = dump(grid.table());
        s.write("bad.csv", "Enable;COBID;Dim\r\nY,0x181,1\r\nmaybe;0x182;1\r\n");
        s.pickFile(s.dir.filePath("bad.csv"));
        QTest::mouseClick(tools.Btn_ImportCsv, Qt::LeftButton);
        // One box lists every bad line, after the file's native path.
        QCOMPARE(s.modal.errors, QStringList{QDir::toNativeSeparators(s.dir.filePath("bad.csv"))
                                             + "\nFile line 2, table row 1: the row has 1 field; the header has 3"
                                               "\nFile line 3, table row 2, Enable: \"maybe\" is neither Y nor N"});
        QVERIFY(s.modal.infos.isEmpty());
        QCOMPARE(dump(grid.table()), before);

        // One row and three rows check both the singular and the plural form of the message.
        for (const auto &[csv, told] : {std::pair{QByteArray("COBID;Dim\r\n0x300;8\r\n"), QString("1 row read from the CSV file")},
                                       std::pair{QByteArray("COBID;Dim\r\n0x300;1\r\n0x301;2\r\n0x302;3\r\n"),
                                                 QString("3 rows read from the CSV file")}}) {
            s.write("good.csv", csv);
            s.pickFile(s.dir.filePath("good.csv"));
            QTest::mouseClick(tools.Btn_ImportCsv, Qt::LeftButton);
            // errors still holds only the refused file's box: good imports add none.
            QVERIFY2(s.modal.errors.size() == 1, qPrintable(s.modal.errors.join('|')));
            QCOMPARE(s.modal.infos, QStringList{told});
            s.modal.infos.clear();
        }
        QCOMPARE(s.modal.errors.size(), 1);
        // After the three-row import, row 3 holds 0x302, the file's third row.
        QCOMPARE(grid.table().text(3, Can::CobId), QString("0x302"));
        QTest::mouseClick(w.Btn_Cancel, Qt::LeftButton);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestTableEditing)
#include "test_table_editing.moc"
