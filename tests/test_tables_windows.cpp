// The three table windows opened from the main window: what they load and
// report, the type rule through the list, the row buttons, the Enter jump and
// header sizing, saving and its failure, and the language.

#include "TestSupport.h"

#include "compiler/ImageCompiler.h"
#include "model/CanFrames.h"
#include "model/OpcUaVariables.h"
#include "editors/VariablesWindow.h"
#include "editors/ReceiveFramesWindow.h"
#include "editors/SendFramesWindow.h"
#include "shell/MainWindow.h"
#include "ui/RuleGridActions.h"
#include "ui/RuleGridWidget.h"
#include "ui/TitleArea.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Pairs the object name of the main window button that opens one table window with the bare name
// of the file that window reads and writes in the configuration folder.
struct Kind
{
    // Object name that click() looks up among the main window's children to open the window.
    const char *button;
    // Bare file name only; OpenConfiguration adds the folder in front of it.
    const char *file;
};

// Keyed by the kind strings that every data table uses. QMap keeps its keys sorted, so kinds_data
// and the other loops always yield opcua, receive, send in that order. Kinds is const, so
// Kinds[kind] with an unknown key returns a default Kind with null pointers rather than inserting
// one; only these three keys are ever passed.
const QMap<QString, Kind> Kinds{
    {"opcua", {"Btn_OPC_UA_Server_Access", "OPC_UA_Server.xml"}},
    {"receive", {"Btn_CAN_Rec_Frame", "CAN_Rec_Frames.xml"}},
    {"send", {"Btn_CAN_Send_Frame", "CAN_Send_Frames.xml"}},
};

// A program folder with the configuration "Plant A" open.
struct OpenConfiguration : OpenPlantA
{
    // Full path of the kind's file, built by configurationFile. It is used for existence checks
    // and as the prefix that reports and questions are expected to start with.
    QString file(const QString &kind) const { return configurationFile(Kinds[kind].file); }
    // Reads the raw bytes through the program folder helper, so tests compare exact file content
    // rather than parsed rules.
    QByteArray read(const QString &kind) const { return exe.read(QStringLiteral("PROJECTS/Plant A/") + Kinds[kind].file); }
    void write(const QString &kind, const QByteArray &bytes) const
    {
        // Called before a window is opened, so the window loads these bytes as the kind's file.
        exe.write(QStringLiteral("PROJECTS/Plant A/") + Kinds[kind].file, bytes);
    }

    // Returns the main window's window object without showing it, so setLang, fitsASmallScreen and
    // gridLayout can inspect texts and layout outside a modal run. Any kind other than opcua and
    // receive falls through to the send window.
    TableWindow *window(const QString &kind) const
    {
        if (kind == u"opcua")
            return main->variablesWindow();
        if (kind == u"receive")
            return main->receiveFramesWindow();
        return main->sendFramesWindow();
    }

    // Presses the step button of `kind` and runs `body` in the shown window.
    void open(const QString &kind, const std::function<void(TableWindow &)> &body)
    {
        // The handler captures body by reference, and body is only alive for the duration of this
        // call; that is why the handler is cleared again right after the click. Its int return
        // value is what the modal run reports for the dialog.
        modal.onDialog = [&](QDialog &dialog) -> int {
            auto *w = qobject_cast<TableWindow *>(&dialog);
            // qFatal stops the whole test binary, not just the current test, because body cannot
            // run on a dialog of any other type.
            if (!w)
                qFatal("not a table window");
            // Making the window active lets focus changes and key events sent by body reach its
            // widgets.
            QApplication::setActiveWindow(w);
            body(*w);
            // Hands back whatever result body left on the dialog, for example Accepted after an OK
            // that saved.
            return dialog.result();
        };
        // The window opens as a modal dialog inside this call, and the handler above runs there,
        // so body has finished by the time click returns.
        click(*main, Kinds[kind].button);
        // Cleared so that a later dialog cannot call a body whose captured locals are already
        // gone.
        modal.onDialog = nullptr;
    }
};

// Picks `entry` in the list of a cell the way a user does: opens the cell's
// list, moves to the entry with the arrow keys and takes it with Enter.

void setCells(RuleGridWidget &grid, int row, const QStringList &cells)
{
    // editRows wraps all writes of the row in one edit. Cells are offset by one: cells[0] goes to
    // grid column 1, the enable box. A checkbox cell is checked only for "Y" and unchecked for
    // anything else; every other cell takes the text as given, empty strings included. Example:
    // validRow("receive", 5) checks column 1 and writes "5" into column 2 and "2.0A (11 bits)"
    // into column 3.
    grid.ruleModel()->editRows(row, row, [&](RuleTable &t) {
        for (int k = 0; k < cells.size(); ++k) {
            if (t.isCheckboxCell(row, k + 1))
                t.setChecked(row, k + 1, cells[k] == u"Y");
            else
                t.setText(row, k + 1, cells[k]);
        }
    });
}

// Column that holds the key a row needs before it can be saved: Type in the OPC UA table, CobID in
// both CAN tables. Tests use it to predict which cell gets selected and which value validRow puts
// there.
int w_keyColumn(const QString &kind)
{
    return kind == u"opcua" ? int(OpcUa::Type) : int(Can::CobId);
}

// A rule that passes the check in every table.
QStringList validRow(const QString &kind, int n)
{
    // The list starts at grid column 1. The third cell, the position, is n, so two rows built with
    // different n never share a position.
    if (kind == u"opcua")
        return {"Y", "Byte", QString::number(n), "1", QStringLiteral("v%1").arg(n), "Read/Write", "m"};
    // n % 2000 keeps the last value below 2000 for any n. For example, n = 200 gives "200" and n =
    // 2001 gives "1", which keeps it inside the 0 to 1999 range that the receive check enforces
    // for that byte.
    if (kind == u"receive")
        return {"Y", QString::number(n), "2.0A (11 bits)", "1", "0", QString::number(n % 2000)};
    // The send row has eight cells before the last one. The eighth cell, where the failing send
    // row puts -1 for the time, is left empty here.
    return {"Y", QString::number(n), "2.0A (11 bits)", "1", "Y", "N", "N", "", QString::number(n % 2000)};
}

} // namespace

// Each slot builds its own OpenConfiguration, so files, queued answers and recorded messages never
// carry over from one test or data row to the next. A slot with a _data companion runs once for
// each row that companion adds.
class TestTablesWindows : public QObject
{
    Q_OBJECT
private slots:
    // Shared data table with one row per kind; several tests reuse it from their own _data slot.
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &k : Kinds.keys())
            QTest::newRow(qPrintable(k)) << k;
    }

    // A new configuration: the empty table; OK writes the empty file, then a
    // rule typed in the next opening is saved and compiles.
    void newConfigurationSavesAndCompiles_data() { kinds_data(); }
    // Opens the window twice: the first opening checks the empty table and saves it, the second
    // one fills two rows and saves them.
    void newConfigurationSavesAndCompiles()
    {
        QFETCH(QString, kind);
        OpenConfiguration c;
        QString firstCell;
        bool accepted = false;
        c.open(kind, [&](TableWindow &w) {
            // Row 1, column 1 is the enable box; in a new table it starts checked.
            firstCell = w.grid()->table().isChecked(1, 1) ? "checked" : "unchecked";
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            accepted = w.result() == QDialog::Accepted;
        });
        QCOMPARE(firstCell, QStringLiteral("checked"));
        QVERIFY(accepted);
        QVERIFY(c.modal.errors.isEmpty());
        const QByteArray empty = c.read(kind);
        // The empty save must still end with the program's trailing comment and contain no row
        // element at all. On failure, QVERIFY2 prints the written bytes.
        QVERIFY2(empty.endsWith("><!--SW_VERSION = 1.001-->") && !empty.contains("<row"), empty.constData());

        c.open(kind, [&](TableWindow &w) {
            setCells(*w.grid(), 1, validRow(kind, 10));
            setCells(*w.grid(), 2, validRow(kind, 11));
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        QVERIFY(c.modal.errors.isEmpty());
        // Only the two filled rows are written, not every empty row of the grid.
        QCOMPARE(c.read(kind).count("<row "), 2);
        // compileConfiguration runs over the whole configuration folder, so the saved file must be
        // accepted by the compiler, not only by the window's own check.
        const CompileOutcome compiled = compileConfiguration(c.exe.filePath("PROJECTS/Plant A"));
        QVERIFY2(compiled.ok, qPrintable(compiled.message));
    }

    // A refused check names the row, writes nothing and leaves the window open.
    void failedCheckKeepsWindowOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        // Rows 1 and 2 are valid, so every expected message names row 3, the row these cells fill.
        QTest::newRow("opcua") << "opcua" << QStringList{"Y", "Float", "2000"}
                               << "Error row 3!! Position Must be Between 0 and 2000";
        QTest::newRow("receive") << "receive" << QStringList{"Y", "0x181", "2.0A (11 bits)", "4", "0", "10", "None", "x"}
                                 << "Error row 3!! Byte3 must be between 0 and 1999 or None";
        QTest::newRow("send") << "send" << QStringList{"Y", "1", "", "1", "Y", "N", "Y", "-1"}
                              << "Error row 3!! Time must be between 0 and 100000000 milliseconds";
        // 2048 is one above 2047 and the Type cell is empty, so the check asks for the 29-bit
        // type.
        QTest::newRow("receive untyped 2048") << "receive" << QStringList{"Y", "2048", "", "1", "0"}
                                              << "Error row 3!! CobID above 2047 needs the Type 2.0B (29 bits): "
                                                 "without it the frame is sent with an 11-bit identifier";
        // "Bytee" is close to an entry of the list but not one, so it is refused rather than
        // treated as one.
        QTest::newRow("opcua type not in list") << "opcua" << QStringList{"Y", "Bytee", "20"}
                                                << "Error row 3!! Type must be an entry of the list";
        QTest::newRow("receive type not in list") << "receive" << QStringList{"Y", "1", "2.0C", "1", "0"}
                                                  << "Error row 3!! CAN Type must be empty or an entry of the list";
        QTest::newRow("send type not in list") << "send" << QStringList{"Y", "1", "Extended", "1", "N", "N", "N", ""}
                                               << "Error row 3!! CAN Type must be empty or an entry of the list";
    }

    // Fills three rows, puts the current cell away from row 3 and presses OK.
    void failedCheckKeepsWindowOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        OpenConfiguration c;
        bool open = false;
        c.open(kind, [&](TableWindow &w) {
            setCells(*w.grid(), 1, validRow(kind, 1));
            setCells(*w.grid(), 2, validRow(kind, 2));
            setCells(*w.grid(), 3, cells);
            // Current cell set to row 1 so the next check can show that a failed check leaves the
            // current cell where it was; compare gapStopsTheSave, where OK does move it.
            w.grid()->setCurrentCell(1, 1);
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            // Counts as open only if the window is still shown and its result is not Accepted.
            open = w.isVisible() && w.result() != QDialog::Accepted;
            QCOMPARE(w.grid()->currentCell(), (GridCell{1, 1}));
        });
        QVERIFY(open);
        QCOMPARE(c.modal.errors, QStringList{message});
        // The configuration starts without this file, so its absence proves that nothing was
        // written.
        QVERIFY(!QFileInfo::exists(c.file(kind)));
    }

    // Cancel, Escape and the close box: at once without changes; with changes
    // one question, and No keeps the window open with the edits.
    void waysOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("yes");
        for (const QString &k : Kinds.keys()) {
            for (const char *way : {"cancel", "escape", "close"}) {
                const QString name = k + " " + way;
                // Four edit states for each way out. "undone" writes a new value and then the
                // loaded one back, so the table equals what was loaded and no question is
                // expected.
                QTest::newRow(qPrintable(name + ", unchanged")) << k << way << "none" << true;
                QTest::newRow(qPrintable(name + ", edit undone")) << k << way << "undone" << true;
                QTest::newRow(qPrintable(name + ", changed, Yes")) << k << way << "changed" << true;
                QTest::newRow(qPrintable(name + ", changed, No")) << k << way << "changed" << false;
            }
            // Unchecking the enable box also counts as a change; this row is only run with the
            // close box and No.
            QTest::newRow(qPrintable(k + " close, box unchecked, No")) << k << "close" << "box" << false;
        }
    }

    void waysOut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, way);
        QFETCH(QString, edit);
        QFETCH(bool, yes);
        OpenConfiguration c;
        // A one-row file whose Position or Dimension is "1", so "undone" can restore exactly the
        // loaded value.
        c.write(kind, kind == u"opcua" ? QByteArray("<OPC_UA_Server><OPC_UA_Server_Variables><row Type=\"Byte\" Position=\"1\"/>"
                                                   "</OPC_UA_Server_Variables></OPC_UA_Server>")
                                        : QByteArray("<Frames><row COBID=\"1\" CAN_Type=\"\" Dim=\"1\"/></Frames>"));
        const QByteArray before = c.read(kind);
        // A single answer for the discard question; when no question is asked it is simply not
        // used.
        c.modal.answers = {yes};
        bool open = false;
        QString kept;
        c.open(kind, [&](TableWindow &w) {
            RuleGridModel &m = *w.grid()->ruleModel();
            // Position for OPC UA and Dimension for CAN: the cell whose loaded value is "1".
            const int column = kind == u"opcua" ? int(OpcUa::Position) : int(Can::Dimension);
            if (edit == u"changed" || edit == u"undone")
                m.setData(m.cellIndex(1, column), "2");
            if (edit == u"undone")
                m.setData(m.cellIndex(1, column), "1");
            if (edit == u"box")
                m.setData(m.cellIndex(1, 1), Qt::Unchecked, Qt::CheckStateRole);
            if (way == u"cancel") {
                QTest::mouseClick(w.Btn_Cancel, Qt::LeftButton);
            } else if (way == u"escape") {
                // Focus on the grid so that Escape passes through the grid's key handling instead
                // of going straight to the dialog.
                w.grid()->setFocus();
                QTest::keyClick(w.grid(), Qt::Key_Escape);
            } else {
                // close() follows the same route as the close box, through the window's close
                // event.
                w.close();
            }
            open = w.isVisible();
            kept = w.grid()->table().text(1, column);
        });
        // A question is expected only when the table differs from what was loaded: an edited value
        // or the unchecked box. An undone edit compares equal.
        const bool asked = edit == u"changed" || edit == u"box";
        QCOMPARE(c.modal.questions, asked ? QStringList{"Discard the changes made in this window?"} : QStringList{});
        // The window stays open only when the question was asked and answered No.
        QCOMPARE(open, asked && !yes);
        // After No the edited value "2" must still be in the grid.
        if (open && edit == u"changed")
            QCOMPARE(kept, QStringLiteral("2"));
        // No way out writes to the file: answering Yes discards the edits without saving.
        QCOMPARE(c.read(kind), before);
    }

    // OK stops at a row without a key when rules below it would be lost: the
    // rows are named, the empty row selected, nothing written.
    void gapStopsTheSave_data() { kinds_data(); }
    // Builds a table with a gap at row 6 and another at row 8, checks the refusal, then deletes
    // both rows and saves.
    void gapStopsTheSave()
    {
        QFETCH(QString, kind);
        OpenConfiguration c;
        // Answer queued for the questions asked while the body runs.
        c.modal.answers = {true};
        QList<GridCell> selected;
        bool open = false;
        // Starts true, so the check only passes if the body actually found the file missing.
        bool writtenAfterRefusal = true;
        c.open(kind, [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            // Rows 6 and 8 are left out: row 6 gets partial content without a key, row 8 gets
            // nothing.
            for (int row : {1, 2, 3, 4, 5, 7, 9, 10})
                setCells(g, row, validRow(kind, row));
            // Row 6 has content but no usable key. For OPC UA the Type is empty while a name is
            // typed; for CAN the CobID is a single blank and a Dimension of 4 is set.
            setCells(g, 6, kind == u"opcua" ? QStringList{"Y", "", "", "", "half typed"} : QStringList{"Y", " ", "", "4"});
            g.ruleModel()->setText(8, w.format().keyColumn, QString()); // row 8 never filled
            // The current cell is put away from row 6 to prove that the refused OK moves it there.
            g.setCurrentCell(2, 3);
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            selected << g.currentCell();
            open = w.isVisible();
            writtenAfterRefusal = QFileInfo::exists(c.file(kind));
            // Deleting the empty rows closes the gap.
            g.setCurrentCell(8, 1);
            // Row 8 is deleted before row 6; deleting row 6 first would move the old row 8 up to
            // row 7.
            QTest::mouseClick(w.Btn_DelRow, Qt::LeftButton);
            g.setCurrentCell(6, 1);
            QTest::mouseClick(w.Btn_DelRow, Qt::LeftButton);
            // After both deletes the former rows 7, 9 and 10 have moved up, so rows 1 to 8 are
            // filled without a gap and OK saves them.
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        const QString what = kind == u"opcua" ? "Type" : "CobID";
        const QString fix = kind == u"opcua" ? "Choose a Type" : "Enter a CobID";
        // The message lists the gap row and every row after it that holds a rule: 6 itself, 7, 9
        // and 10. Row 8 is empty, so it is not listed.
        QCOMPARE(c.modal.errors, QStringList{QStringLiteral("Row 6 has no %1, and the table is saved only up to it: "
                                                            "rows 6, 7, 9, 10 would be lost. %2 for the row or delete it.")
                                                 .arg(what, fix)});
        // Only the first OK is recorded: it selects the key cell of row 6.
        QCOMPARE(selected.first(), (GridCell{6, w_keyColumn(kind)}));
        QVERIFY(open);
        QVERIFY(!writtenAfterRefusal);
        // Eight rows are saved: 1 to 5 and the former rows 7, 9 and 10.
        QCOMPARE(c.read(kind).count("<row "), 8);
    }

    // A file reported on opening is replaced only when the user agrees, and
    // then its old bytes stay beside it as .bak.
    void reportedFileAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("yes");
        for (const QString &k : Kinds.keys()) {
            // The same cut-off bytes for every kind, so every window reports the file when it
            // opens.
            QTest::newRow(qPrintable(k + " not XML, Yes")) << k << QByteArray("<Frames><row") << true;
            QTest::newRow(qPrintable(k + " not XML, No")) << k << QByteArray("<Frames><row") << false;
        }
    }

    void reportedFileAsksBeforeReplacing()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, yes);
        OpenConfiguration c;
        c.write(kind, content);
        // Two answers because in the No case OK is pressed twice and each press asks.
        c.modal.answers = {yes, yes};
        bool open = false;
        c.open(kind, [&](TableWindow &w) {
            setCells(*w.grid(), 1, validRow(kind, 1));
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            open = w.isVisible();
            if (open) // No: a second OK asks again
                QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        // The question starts with the native path of the file, then a newline and the text.
        const QString question = QDir::toNativeSeparators(c.file(kind))
                                 + "\nThis file could not be read when the window opened. Replace it with what the "
                                   "window shows? The old file is kept beside it with the extension .bak.";
        // The single error is the report made on opening; saving adds none.
        QCOMPARE(c.modal.errors.size(), 1); // on opening
        // QStringList(n, s) holds n copies of s: one question for Yes, two for No.
        QCOMPARE(c.modal.questions, QStringList(yes ? 1 : 2, question));
        QCOMPARE(open, !yes);
        if (yes) {
            // The .bak file holds exactly the bytes that the window could not read.
            QCOMPARE(c.exe.read("PROJECTS/Plant A/" + QString(Kinds[kind].file) + ".bak"), content);
            QCOMPARE(c.read(kind).count("<row "), 1);
            // Saved once, the file is the window's own: no more questions.
            c.open(kind, [&](TableWindow &w) { QTest::mouseClick(w.Btn_OK, Qt::LeftButton); });
            QCOMPARE(c.modal.questions.size(), 1);
        } else {
            QCOMPARE(c.read(kind), content);
            // After No nothing was replaced and no .bak file was made.
            QVERIFY(!QFileInfo::exists(c.file(kind) + ".bak"));
        }
    }

    // Typing a CobID into a row without a Type gives it the 11-bit Type;
    // loaded rows keep the Type they have.
    void newRuleGetsElevenBitType_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("receive") << "receive";
        QTest::newRow("send") << "send";
    }

    void newRuleGetsElevenBitType()
    {
        QFETCH(QString, kind);
        OpenConfiguration c;
        // A 29-bit-sized CobID with an empty CAN_Type: loading must not fill the Type in.
        c.write(kind, "<Frames><row COBID=\"0x18FF0002\" CAN_Type=\"\" Dim=\"1\"/></Frames>");
        QString loaded, typed, untouched;
        bool modifiedAfterLoad = true;
        c.open(kind, [&](TableWindow &w) {
            RuleGridModel &m = *w.grid()->ruleModel();
            loaded = m.table().text(1, Can::Type);
            // Loading alone must not mark the window as modified.
            modifiedAfterLoad = w.isModified();
            w.grid()->setCurrentCell(2, 1);
            // Insert at row 2 puts an empty row there, below the loaded row.
            QTest::mouseClick(w.Btn_InsRow, Qt::LeftButton);
            // Typing a CobID into the new row sets its Type to the 11-bit entry.
            m.setData(m.cellIndex(2, Can::CobId), "0x181");
            typed = m.table().text(2, Can::Type);
            // Editing another column of a row that still has no CobID leaves its Type empty.
            m.setData(m.cellIndex(3, Can::Dimension), "1"); // no CobID yet
            untouched = m.table().text(3, Can::Type);
        });
        QCOMPARE(loaded, QString());
        QVERIFY(!modifiedAfterLoad);
        QCOMPARE(typed, QStringLiteral("2.0A (11 bits)"));
        QCOMPARE(untouched, QString());
    }

    // The type list through real key events, and the length it sets.
    void opcUaChoosingAType()
    {
        OpenConfiguration c;
        c.open("opcua", [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            const RuleTable &t = g.table();
            // choose() goes through the cell's list with real keys. Float sets the length to 4,
            // locks it and gives the default access Read/Write.
            choose(g, 1, OpcUa::Type, "Float");
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("4"));
            QVERIFY(t.isReadOnly(1, OpcUa::Length));
            QCOMPARE(t.text(1, OpcUa::ReadWrite), QStringLiteral("Read/Write"));

            // String sets the length to 10 and leaves it editable.
            choose(g, 1, OpcUa::Type, "String");
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("10"));
            QVERIFY(!t.isReadOnly(1, OpcUa::Length));
            g.ruleModel()->setData(g.ruleModel()->cellIndex(1, OpcUa::Length), "32");
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("32"));
            // Choosing String again resets the typed 32 back to 10: choosing a type sets the
            // length even when the type does not change.
            choose(g, 1, OpcUa::Type, "String");
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("10"));
            // Int16 sets the length to 2 and locks it again.
            choose(g, 1, OpcUa::Type, "Int16");
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("2"));
            QVERIFY(t.isReadOnly(1, OpcUa::Length));

            // The access list sets no length.
            choose(g, 1, OpcUa::ReadWrite, "Read Only");
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("2"));
            QCOMPARE(t.text(1, OpcUa::ReadWrite), QStringLiteral("Read Only"));
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        // Position was never set, so OK refuses row 1 and no file is written.
        QVERIFY(!QFileInfo::exists(c.file("opcua"))); // Position is still empty: refused
        QCOMPARE(c.modal.errors, QStringList{"Error row 1!! Position Must be Between 0 and 2000"});
    }

    // Loading keeps the file's length under the type's lock; a paste keeps the
    // pasted length while the lock and the default access follow the type.
    void opcUaLoadAndPasteKeepLength()
    {
        OpenConfiguration c;
        // Row 1 is Int16 with length 5, not Int16's 2, and has no ReadWrite attribute. Row 2 is
        // String with length 40 and Read Only.
        c.write("opcua", "<OPC_UA_Server><OPC_UA_Server_Variables>"
                         "<row Enable=\"Y\" Type=\"Int16\" Position=\"1\" Length=\"5\" Name=\"a\"/>"
                         "<row Type=\"String\" Position=\"2\" Length=\"40\" ReadWrite=\"Read Only\"/>"
                         "</OPC_UA_Server_Variables></OPC_UA_Server>");
        c.open("opcua", [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            const RuleTable &t = g.table();
            // Loading keeps the file's 5 and locks it, and it does not fill in a default access.
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("5"));
            QVERIFY(t.isReadOnly(1, OpcUa::Length));
            QCOMPARE(t.text(1, OpcUa::ReadWrite), QString());
            QVERIFY(!t.isReadOnly(2, OpcUa::Length));

            // Row 4 is empty and nothing has been copied yet, so Paste reports an error.
            g.setCurrentCell(4, 2);
            QTest::mouseClick(w.Btn_PasteRow, Qt::LeftButton);
            QCOMPARE(c.modal.errors, QStringList{"Error!!! Copy a valid row before Paste it"});

            // Copy row 2 and paste it over row 1, which is in use, so a question is asked first.
            g.setCurrentCell(2, 3);
            QTest::mouseClick(w.Btn_CopyRow, Qt::LeftButton);
            g.setCurrentCell(1, 3);
            QTest::mouseClick(w.Btn_PasteRow, Qt::LeftButton); // row 1 is in use: asked, Yes
            QCOMPARE(c.modal.questions, QStringList{"Row Already used. Do you want to overwrite the values?"});
            // The paste brings String, 40 and Read Only; the lock follows String, so the length is
            // editable.
            QCOMPARE(t.text(1, OpcUa::Type), QStringLiteral("String"));
            QCOMPARE(t.text(1, OpcUa::Length), QStringLiteral("40"));
            QVERIFY(!t.isReadOnly(1, OpcUa::Length));
            QCOMPARE(t.text(1, OpcUa::ReadWrite), QStringLiteral("Read Only"));

            // Row 3 is built with setText: Double with position 7, no length and no access.
            g.ruleModel()->setText(3, OpcUa::Type, "Double");
            g.ruleModel()->setText(3, OpcUa::Position, "7");
            g.setCurrentCell(3, 1);
            QTest::mouseClick(w.Btn_CopyRow, Qt::LeftButton); // Length empty, R/W empty
            g.setCurrentCell(5, 1);
            QTest::mouseClick(w.Btn_PasteRow, Qt::LeftButton);
            // The empty pasted length is kept, the lock follows Double and the empty access gets
            // the default Read/Write.
            QCOMPARE(t.text(5, OpcUa::Length), QString());
            QVERIFY(t.isReadOnly(5, OpcUa::Length));
            QCOMPARE(t.text(5, OpcUa::ReadWrite), QStringLiteral("Read/Write"));
        });
        // The only error is the one from the early paste with nothing copied.
        QCOMPARE(c.modal.errors.size(), 1);
    }

    // A row copied in one window cannot be pasted in another, nor in the same
    // window after it was closed and opened again.
    void copyHoldsForOneOpening()
    {
        // Copy and paste within one opening succeed.
        OpenConfiguration c;
        c.open("receive", [&](TableWindow &w) {
            setCells(*w.grid(), 1, validRow("receive", 1));
            w.grid()->setCurrentCell(1, 2);
            QTest::mouseClick(w.Btn_CopyRow, Qt::LeftButton);
            w.grid()->setCurrentCell(2, 2);
            QTest::mouseClick(w.Btn_PasteRow, Qt::LeftButton);
            QCOMPARE(w.grid()->table().text(2, Can::CobId), QStringLiteral("1"));
        });
        QVERIFY(c.modal.errors.isEmpty());
        // The receive window is opened again after the send window; in both a paste finds nothing
        // copied and row 3 stays empty.
        for (const QString kind : {"send", "receive"}) {
            c.open(kind, [&](TableWindow &w) {
                w.grid()->setCurrentCell(3, 2);
                QTest::mouseClick(w.Btn_PasteRow, Qt::LeftButton);
                QCOMPARE(w.grid()->table().text(3, Can::CobId), QString());
            });
        }
        // Two errors, one for each later opening.
        QCOMPARE(c.modal.errors, QStringList(2, "Error!!! Copy a valid row before Paste it"));
    }

    // Delete asks with the row number; No changes nothing, Yes moves the rows up.
    void deleteAsks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("yes");
        for (const QString &k : Kinds.keys()) {
            QTest::newRow(qPrintable(k + " No")) << k << false;
            QTest::newRow(qPrintable(k + " Yes")) << k << true;
        }
    }

    void deleteAsks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, yes);
        OpenConfiguration c;
        c.modal.answers = {yes};
        c.open(kind, [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            // Three valid rows, then delete the middle one.
            for (int row = 1; row <= 3; ++row)
                setCells(g, row, validRow(kind, row));
            g.setCurrentCell(2, 2);
            QTest::mouseClick(w.Btn_DelRow, Qt::LeftButton);
            // Column 2 holds validRow's second cell. After Yes the former row 3 is at row 2 and
            // row 3 is empty; after No both rows are unchanged.
            QCOMPARE(g.table().text(2, 2), yes ? validRow(kind, 3)[1] : validRow(kind, 2)[1]);
            QCOMPARE(g.table().text(3, 2), yes ? QString() : validRow(kind, 3)[1]);
        });
        // The single question ends with the number of the current row, 2.
        QCOMPARE(c.modal.questions, QStringList{"Are you sure to delete the Row number 2"});
    }

    // Insert gives an enabled empty row at the current one.
    void insertRow_data() { kinds_data(); }
    void insertRow()
    {
        QFETCH(QString, kind);
        OpenConfiguration c;
        c.open(kind, [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            setCells(g, 1, validRow(kind, 1));
            // Row 1 is unchecked first, to show that the inserted row is checked while the moved
            // row keeps its unchecked box.
            g.ruleModel()->setChecked(1, 1, false);
            g.setCurrentCell(1, 3);
            QTest::mouseClick(w.Btn_InsRow, Qt::LeftButton);
            QVERIFY(g.table().isChecked(1, 1));
            QCOMPARE(g.table().text(1, 2), QString());
            QCOMPARE(g.table().text(2, 2), validRow(kind, 1)[1]);
            QVERIFY(!g.table().isChecked(2, 1));
        });
        // Insert asks no question.
        QVERIFY(c.modal.questions.isEmpty());
    }

    // Enter moves on in the CAN tables when the option is on; the OPC UA table has no jump.
    void enterJump_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("option");
        QTest::addColumn<GridCell>("from");
        QTest::addColumn<GridCell>("to");
        // Receive has 15 grid columns and send has 18, numbered from 0, so 14 and 17 are their
        // last columns. Row 512, column 17 is the last cell of the send table, and Enter there
        // goes back to row 1, column 1.
        QTest::newRow("receive next column") << "receive" << true << GridCell{3, 2} << GridCell{3, 3};
        QTest::newRow("receive last column") << "receive" << true << GridCell{3, 14} << GridCell{4, 1};
        QTest::newRow("send last cell wraps") << "send" << true << GridCell{512, 17} << GridCell{1, 1};
        QTest::newRow("receive option off") << "receive" << false << GridCell{3, 2} << GridCell{3, 2};
        QTest::newRow("opcua never") << "opcua" << true << GridCell{3, 2} << GridCell{3, 2};
    }

    void enterJump()
    {
        QFETCH(QString, kind);
        QFETCH(bool, option);
        QFETCH(GridCell, from);
        QFETCH(GridCell, to);
        OpenConfiguration c;
        // Set in the shared state before the window opens, so the key press sees it.
        c.main->context().state.jumpToNextField = option;
        GridCell reached;
        c.open(kind, [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            g.setFocus();
            g.setCurrentCell(from.row, from.column);
            // With the option off, or in the OPC UA table, the current cell stays where it is.
            QTest::keyClick(&g, Qt::Key_Return);
            reached = g.currentCell();
        });
        QCOMPARE(reached, to);
    }

    // A double click on a header fits the column in the CAN tables when the option is on.
    void headerDoubleClick_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("fitted");
        QTest::newRow("receive on") << "receive" << true << true;
        QTest::newRow("send on") << "send" << true << true;
        QTest::newRow("receive off") << "receive" << false << false;
        QTest::newRow("opcua on: never") << "opcua" << true << false;
    }

    void headerDoubleClick()
    {
        QFETCH(QString, kind);
        QFETCH(bool, option);
        QFETCH(bool, fitted);
        OpenConfiguration c;
        c.main->context().state.doubleClickAutoSize = option;
        // The Mnemonic column of each table; its text is made 300 'w' characters long.
        const int column = kind == u"send"      ? int(Can::Send::Mnemonic)
                           : kind == u"receive" ? int(Can::Receive::Mnemonic)
                                                : int(OpcUa::Mnemonic);
        const QString longest(300, u'w');
        int before = 0;
        int after = 0;
        int widest = 0;
        c.open(kind, [&](TableWindow &w) {
            RuleGridWidget &g = *w.grid();
            g.ruleModel()->setText(2, column, longest);
            // The width before the double click, and the fitted width that fittingWidth computes
            // for the new text. Both are compared below.
            before = g.gridColumnWidth(column);
            widest = fittingWidth(g, column);
            QHeaderView *header = g.horizontalHeader();
            // The header counts sections from 0 while grid columns are shifted by one, hence
            // column - 1. Clicking 10 pixels into the section keeps the double click on the
            // section itself.
            const int x = header->sectionViewportPosition(column - 1);
            QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x + 10, header->height() / 2));
            after = g.gridColumnWidth(column);
        });
        // The long text must need a different width, otherwise a window that does nothing would
        // pass.
        QVERIFY(widest != before);
        QCOMPARE(after, fitted ? widest : before);
    }

    // A file that cannot be read: reported on opening, empty table, kept until OK.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("confirm");
        for (const QString &k : Kinds.keys()) {
            QTest::newRow(qPrintable(k + " malformed, Cancel")) << k << QByteArray("<a><row COBID=\"1\" Type=\"Byte\">") << "line 1" << false;
            QTest::newRow(qPrintable(k + " malformed, OK")) << k << QByteArray("<a><row COBID=\"1\" Type=\"Byte\">") << "line 1" << true;
        }
        // Well-formed XML without the variables element; the report is expected to name that
        // element.
        QTest::newRow("opcua without variables, Cancel")
            << "opcua" << QByteArray("<OPC_UA_Server><row Type=\"Byte\"/></OPC_UA_Server>")
            << "OPC_UA_Server_Variables" << false;
    }

    void unreadableFile()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QFETCH(bool, confirm);
        OpenConfiguration c;
        c.write(kind, content);
        QStringList onOpening;
        QString firstKey;
        c.open(kind, [&](TableWindow &w) {
            // Recorded inside the body, so it holds only what was reported before the window was
            // shown.
            onOpening = c.modal.errors;
            // The key of row 1 is empty: nothing of the bad file is loaded, not even the row it
            // contains.
            firstKey = w.grid()->table().text(1, w.format().keyColumn);
            QTest::mouseClick(confirm ? w.Btn_OK : w.Btn_Cancel, Qt::LeftButton);
        });
        QCOMPARE(onOpening.size(), 1);
        QVERIFY2(onOpening.first().startsWith(QDir::toNativeSeparators(c.file(kind)) + "\n"), qPrintable(onOpening.first()));
        QVERIFY2(onOpening.first().contains(reason), qPrintable(onOpening.first()));
        QCOMPARE(firstKey, QString());
        // OK overwrites the file with the empty table, which ends with the program's trailing
        // comment; Cancel leaves the bytes as they were.
        if (confirm)
            QVERIFY(c.read(kind).endsWith("<!--SW_VERSION = 1.001-->"));
        else
            QCOMPARE(c.read(kind), content);
    }

    // More rows than the table holds: the user is told on opening; OK keeps the first ones.
    void tooManyRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        // Each count is above the table's capacity: 300 over the OPC UA table's 250 rows, 600 and
        // 513 over the 512 CAN rows; 513 is just one over.
        QTest::newRow("opcua 300") << "opcua" << 300;
        QTest::newRow("receive 600") << "receive" << 600;
        QTest::newRow("send 513") << "send" << 513;
    }

    void tooManyRows()
    {
        QFETCH(QString, kind);
        QFETCH(int, rows);
        OpenConfiguration c;
        const bool opcUa = kind == u"opcua";
        QByteArray xml = opcUa ? "<OPC_UA_Server><OPC_UA_Server_Variables>" : "<Frames>";
        for (int i = 1; i <= rows; ++i)
            xml += (opcUa ? "<row Enable=\"N\" Type=\"Byte\" Name=\"" : "<row Enable=\"N\" COBID=\"") + QByteArray::number(i) + "\"/>";
        xml += opcUa ? "</OPC_UA_Server_Variables></OPC_UA_Server>" : "</Frames>";
        c.write(kind, xml);
        QStringList onOpening;
        c.open(kind, [&](TableWindow &w) {
            // The overflow is a warning, not an error.
            onOpening = c.modal.warnings;
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        const int held = opcUa ? OpcUa::Rows : Can::Rows;
        QCOMPARE(onOpening.size(), 1);
        QVERIFY(onOpening.first().startsWith(QDir::toNativeSeparators(c.file(kind))));
        // The warning must contain both the row count of the file and the capacity, for example
        // 300 and 250.
        QVERIFY2(onOpening.first().contains(QString::number(rows)) && onOpening.first().contains(QString::number(held)),
                 qPrintable(onOpening.first()));
        QVERIFY(c.modal.errors.isEmpty());
        // OK writes exactly as many rows as the table holds: the first ones of the file.
        QCOMPARE(c.read(kind).count("<row "), held);
    }

#ifdef Q_OS_LINUX
    // Writing fails (the file-size limit stands in for a full disk): the
    // system's reason is shown, the window stays open and the old file is whole.
    void writeFailureKeepsOldFile_data() { kinds_data(); }
    void writeFailureKeepsOldFile()
    {
        QFETCH(QString, kind);
        OpenConfiguration c;
        // A well-formed empty file; it must still be there unchanged after the failed write.
        const QByteArray old = kind == u"opcua" ? QByteArray("<OPC_UA_Server><OPC_UA_Server_Variables/></OPC_UA_Server>")
                                                : QByteArray("<Frames/>");
        c.write(kind, old);
        bool open = false;
        c.open(kind, [&](TableWindow &w) {
            // 200 rows with 200 characters in the last column add 40,000 bytes of text, far above
            // the 4096-byte limit set below.
            const QString wide(200, u'x');
            for (int row = 1; row <= 200; ++row) {
                QStringList cells = validRow(kind, row);
                setCells(*w.grid(), row, cells);
                // columnCount() - 1 is the last grid column.
                w.grid()->ruleModel()->setText(row, w.grid()->table().columnCount() - 1, wide);
            }
            // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending
            // the process, which is the signal's default action.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            // The soft limit is lowered to 4096 bytes and the hard limit is kept, so the old limit
            // can be restored afterwards.
            const rlimit small{4096, limit.rlim_max};
            setrlimit(RLIMIT_FSIZE, &small);
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
            // The limit and the signal handler are restored right after OK, before anything else
            // writes files.
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, previous);
            open = w.isVisible() && w.result() != QDialog::Accepted;
        });
        QVERIFY(open);
        QCOMPARE(c.modal.errors.size(), 1);
        // The error starts with the path and a newline and has more text after them: the reason
        // given by the system.
        QVERIFY2(c.modal.errors.first().startsWith(QDir::toNativeSeparators(c.file(kind)) + "\n")
                     && c.modal.errors.first().size() > c.file(kind).size() + 1,
                 qPrintable(c.modal.errors.first()));
        // The old bytes are intact, and exactly one file is left in the folder, so the failed
        // write left no second file beside it.
        QCOMPARE(c.read(kind), old);
        QCOMPARE(QDir(c.exe.filePath("PROJECTS/Plant A")).entryList(QDir::Files).size(), 1);
    }
#endif

    // Texts of each window after a change of language, spot checks.
    void setLang_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("translated");
        // Each row gives the English text and the language key; the written language file maps
        // that key to "tradotto " followed by the key.
        QTest::newRow("opcua title") << "opcua" << "title" << "Definition of OPC UA Server Variables" << "STR1400";
        QTest::newRow("opcua description") << "opcua" << "description" << "Definition of OPC UA Server Variables" << "STR1401";
        QTest::newRow("opcua R/W header") << "opcua" << "header 6" << "R/W" << "STR1429";
        QTest::newRow("opcua R/W hint") << "opcua" << "hint 6" << "Select the access of Var, Read Only or Read/Write for OPC UA Server Variable" << "STR1430";
        QTest::newRow("opcua Paste hint") << "opcua" << "Btn_PasteRow hint" << "Paste the Copied Fields in the Selected Row" << "STR1413";
        QTest::newRow("opcua N header") << "opcua" << "header 0" << "N" << "STR1414";
        QTest::newRow("receive N header") << "receive" << "header 0" << "N" << "STR1908";
        QTest::newRow("send N header") << "send" << "header 0" << "N" << "STR2008";
        QTest::newRow("receive TimeOut hint") << "receive" << "hint 5"
                                              << "Insert the TimeOut in milliseconds of data for each CAN frames, insert 0 do disable the function" << "STR1934";
        QTest::newRow("receive Byte1 hint") << "receive" << "hint 6" << "Insert the position of array where put the byte 1 of CAN frame" << "STR1935";
        QTest::newRow("receive Mnemonic hint") << "receive" << "hint 14" << "Insert a description of the CAN Frame" << "STR1943";
        QTest::newRow("receive OK caption") << "receive" << "Btn_OK" << "OK" << "STR1902";
        QTest::newRow("send OnCMD header") << "send" << "header 6" << "OnCMD" << "STR2062";
        QTest::newRow("send OnCMD hint") << "send" << "hint 6" << "Enable or Disable the possibility to send the CAN Frame by Command" << "STR2063";
        QTest::newRow("send Mnemonic header") << "send" << "header 17" << "Mnemonic" << "STR2024";
        QTest::newRow("send Delete caption") << "send" << "Btn_DelRow" << "Delete Row" << "STR2004";
        QTest::newRow("send title") << "send" << "title" << "Transmit CAN Frames Set Access" << "STR2000";
    }

    void setLang()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QFETCH(QString, english);
        QFETCH(QString, translated);
        OpenConfiguration c;
        // The window is inspected without being opened.
        TableWindow *w = c.window(kind);
        auto shown = [&]() -> QString {
            // Grid columns are 1-based while headerData is 0-based, hence column - 1. Column 0 is
            // read from the first QAbstractButton directly under the grid, the view's corner
            // button.
            const QAbstractItemModel *m = w->grid()->model();
            if (what == u"title")
                return w->windowTitle();
            if (what == u"description")
                return w->titleArea()->L_SW_Desc->text();
            if (what.startsWith("header ")) {
                const int column = what.mid(7).toInt();
                if (column == 0) {
                    auto *corner = w->grid()->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
                    return corner ? corner->text() : QStringLiteral("<no corner>");
                }
                return m->headerData(column - 1, Qt::Horizontal).toString();
            }
            if (what.startsWith("hint "))
                return m->headerData(what.mid(5).toInt() - 1, Qt::Horizontal, Qt::ToolTipRole).toString();
            // "Btn_X hint" reads the tooltip of button Btn_X; any other text is taken as a button
            // name and its caption is read.
            if (what.endsWith(" hint"))
                return childOf<QPushButton>(*w, qPrintable(what.section(' ', 0, 0))).toolTip();
            return childOf<QPushButton>(*w, qPrintable(what)).text();
        };
        QCOMPARE(shown(), english);
        AppContext &ctx = c.main->context();
        // The language file has one "KEY = text" line.
        c.exe.write("LANGUAGE/Italiano.lng", (translated + " = tradotto " + translated).toUtf8());
        QString italiano = "Italiano";
        // Loading the file changes no texts by itself; changeLanguage passes them on to the
        // windows.
        ctx.lang.load(ctx.state.languageFolder, italiano);
        c.main->changeLanguage();
        QCOMPARE(shown(), "tradotto " + translated);
    }

    // Every table window fits a screen 1280 pixels wide in every shipped
    // language, its buttons included.
    void fitsASmallScreen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        for (const QString &k : Kinds.keys()) {
            for (const char *language : {"English", "Italiano", "Deutsch"})
                QTest::addRow("%s, %s", qPrintable(k), language) << k << QString::fromLatin1(language);
        }
    }
    void fitsASmallScreen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        OpenConfiguration c;
        AppContext &ctx = c.main->context();
        // Loads the language from the language folder, then pushes its texts to the windows.
        ctx.lang.load(ctx.state.languageFolder, language);
        c.main->changeLanguage();
        TableWindow *w = c.window(kind);
        // The width from minimumSizeHint covers the grid and the buttons; on failure it is
        // printed.
        QVERIFY2(w->minimumSizeHint().width() <= 1280, qPrintable(QString::number(w->minimumSizeHint().width())));
    }

    // The delete question of the OPC UA window fills its "%d" and shows a stray
    // conversion as it is; the CAN windows put the number after the text
    // (a language file drops trailing blanks).
    void deleteQuestionTranslated()
    {
        OpenConfiguration c;
        AppContext &ctx = c.main->context();
        // STR1428 contains %d and %s. STR1958 ends with a blank after "n.", which the language
        // file drops, so the number follows directly: "n.12".
        c.exe.write("LANGUAGE/Italiano.lng", "STR1428 = Cancellare la riga %d (%s)?\nSTR1958 = Cancellare la riga n. ");
        QString italiano = "Italiano";
        ctx.lang.load(ctx.state.languageFolder, italiano);
        c.main->changeLanguage();
        // Two No answers, so neither delete removes anything.
        c.modal.answers = {false, false};
        c.open("opcua", [&](TableWindow &w) {
            // Current row 7 fills the %d, while the %s stays as it is.
            w.grid()->setCurrentCell(7, 2);
            QTest::mouseClick(w.Btn_DelRow, Qt::LeftButton);
        });
        c.open("receive", [&](TableWindow &w) {
            w.grid()->setCurrentCell(12, 2);
            QTest::mouseClick(w.Btn_DelRow, Qt::LeftButton);
        });
        // The receive number comes from its current row, 12.
        QCOMPARE(c.modal.questions, (QStringList{"Cancellare la riga 7 (%s)?", "Cancellare la riga n.12"}));
    }

    // The layout of each grid: sizes, widths and tints of a few columns.
    void gridLayout()
    {
        OpenConfiguration c;
        // Widths of grid columns 0 to columnCount() - 1.
        auto widths = [](TableWindow *w) {
            QList<int> list;
            for (int column = 0; column < w->grid()->table().columnCount(); ++column)
                list << w->grid()->gridColumnWidth(column);
            return list;
        };
        // The lists give 8, 15 and 18 columns for the OPC UA, receive and send tables.
        QCOMPARE(widths(c.window("opcua")), (QList<int>{40, 50, 120, 100, 100, 280, 100, 280}));
        QCOMPARE(widths(c.window("receive")),
                 (QList<int>{40, 50, 90, 90, 70, 75, 48, 48, 48, 48, 48, 48, 48, 48, 185}));
        QCOMPARE(widths(c.window("send")),
                 (QList<int>{40, 50, 90, 90, 70, 65, 50, 55, 70, 48, 48, 48, 48, 48, 48, 48, 48, 110}));
        // Capacity of data rows: 250 for OPC UA and 512 for receive.
        QCOMPARE(c.window("opcua")->grid()->table().dataRowCount(), 250);
        QCOMPARE(c.window("receive")->grid()->table().dataRowCount(), 512);
        // Row 0 of the view's model, using the same column - 1 shift as the header.
        auto tint = [](TableWindow *w, int column) {
            return w->grid()->model()->index(0, column - 1).data(Qt::BackgroundRole).value<QBrush>().color();
        };
        QCOMPARE(tint(c.window("opcua"), 1), QColor(0xFF, 0xD8, 0xB0));
        QCOMPARE(tint(c.window("opcua"), 6), QColor(0xFC, 0xD6, 0xF4));
        QCOMPARE(tint(c.window("receive"), 5), QColor(168, 255, 168));
        QCOMPARE(tint(c.window("send"), 8), QColor(168, 255, 168));
        QCOMPARE(tint(c.window("send"), 16), QColor(252, 214, 244));
        QCOMPARE(tint(c.window("send"), 17), QColor(Qt::white));
        // The list of the send table's Byte1 cell holds 2001 entries.
        QCOMPARE(c.window("send")->grid()->ruleModel()->listModel(Can::Send::Byte1)->rowCount(), 2001);
    }

    // A file written by another tool, a declaration or comment before the
    // root, opens as written without a word; OK writes the program's own form.
    void declarationFirstFileOpensAsWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("prefix");
        for (const QString &k : Kinds.keys()) {
            // An XML declaration and a comment are the two prefixes tried in front of the root.
            QTest::newRow(qPrintable(k + " declaration")) << k << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
            QTest::newRow(qPrintable(k + " comment")) << k << QByteArray("<!-- exported -->");
        }
    }

    void declarationFirstFileOpensAsWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, prefix);
        OpenConfiguration c;
        // The window's own file first, then the same with the prefix.
        c.open(kind, [&](TableWindow &w) {
            setCells(*w.grid(), 1, validRow(kind, 1));
            setCells(*w.grid(), 2, validRow(kind, 2));
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        // The program's own form of the file, used as the expected output of the second save.
        const QByteArray own = c.read(kind);
        QCOMPARE(own.count("<row "), 2);
        // The same bytes with the prefix in front of the root.
        c.write(kind, prefix + own);
        QString secondKey;
        c.open(kind, [&](TableWindow &w) {
            secondKey = w.grid()->table().text(2, w.format().keyColumn);
            QTest::mouseClick(w.Btn_OK, Qt::LeftButton);
        });
        // No error and no question: the prefixed file is not reported as unreadable.
        QCOMPARE(c.modal.errors, QStringList());
        QCOMPARE(c.modal.questions, QStringList());
        // validRow starts at column 1, so the key of row 2 sits at keyColumn - 1 in its list.
        QCOMPARE(secondKey, validRow(kind, 2).at(w_keyColumn(kind) - 1));
        // OK writes back the program's own form byte for byte, without the prefix.
        QCOMPARE(c.read(kind), own);
        // No .bak file, because the file was never reported.
        QVERIFY(!QFileInfo::exists(c.file(kind) + ".bak"));
    }
};

// QTEST_MAIN creates the application object and runs every slot. The class is declared with
// Q_OBJECT in this .cpp file, so its moc output has to be included here.
QTEST_MAIN(TestTablesWindows)
#include "test_tables_windows.moc"
