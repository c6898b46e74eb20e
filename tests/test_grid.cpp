// The grid over a rule table: its model, editors, row buttons with their
// messages, the Enter-key jump and the header auto-size, driven through the
// widgets.

#include "TestSupport.h"

#include "ui/AppContext.h"
#include "ui/RuleGridActions.h"
#include "ui/RuleGridDelegate.h"
#include "ui/RuleGridWidget.h"
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStringListModel>
#include <QTest>
#include <memory>

namespace {

using Variant = RuleTable::Variant;

// Background colours given to the small grid's columns; the roles test reads them back through
// BackgroundRole.
const QColor Orange(255, 216, 176);
const QColor Cyan(224, 250, 254);

// A small table of each kind: Enable, a text column, a list column, Mnemonic.
std::unique_ptr<RuleGridWidget> smallGrid(Variant variant)
{
    // Each column entry gives the kind, the width, the background and, for list columns, the
    // entries. The widths matter later: the header tests expect column 2 to stay at 90 pixels.
    const QList<RuleColumn> columns = {
        {ColumnKind::Checkbox, 50, Orange, {}},
        {ColumnKind::Text, 90, Cyan, {}},
        {ColumnKind::List, 90, Cyan, {"2.0A (11 bits)", "2.0B (29 bits)"}},
        {ColumnKind::Text, 64, Qt::white, {}},
    };
    // The grid holds 3 rules with a numbering column 40 pixels wide; headerHintIsTheHeaderToolTip
    // checks that width on the receive grid.
    auto grid = std::make_unique<RuleGridWidget>(variant, 3, 40, columns);
    // Five headers for four data columns: "N" captions the numbering column. The model's
    // horizontal section 0 shows "Enable", so model columns are one less than table columns.
    grid->ruleModel()->setHeaders({"N", "Enable", "CobID", "Type", "Mnemonic"});
    grid->ruleModel()->setHints({"Enable the rule", "The CobID", "The type", "A note"});
    grid->resize(600, 300);
    return grid;
}

// The receive table's shape: 512 rules, 14 data columns, eight lists of 2001 entries.
std::unique_ptr<RuleGridWidget> receiveGrid()
{
    // The list holds 2001 entries, as the listModel row count checked later confirms.
    const QStringList positions = noneAndNumbers(2000);
    QList<RuleColumn> columns = {
        {ColumnKind::Checkbox, 50, Orange, {}},
        {ColumnKind::Text, 90, Cyan, {}},
        {ColumnKind::List, 90, Cyan, {"2.0A (11 bits)", "2.0B (29 bits)"}},
        {ColumnKind::Text, 70, Cyan, {}},
        {ColumnKind::Text, 75, Qt::green, {}},
    };
    // Columns 6 to 13 get identical position lists, and listsAreSharedAndEditorsMadeOnDemand
    // expects them to share one list model.
    for (int k = 0; k < 8; ++k)
        columns.append({ColumnKind::List, 48, Qt::magenta, positions});
    columns.append({ColumnKind::Text, 185, Qt::white, {}});
    // A 14-column, 512-rule grid shows whether editors and lists are made only when needed rather
    // than per cell.
    auto grid = std::make_unique<RuleGridWidget>(Variant::Text, 512, 40, columns);
    grid->resize(1010, 337);
    return grid;
}

std::unique_ptr<AppContext> context()
{
    auto ctx = std::make_unique<AppContext>();
    ctx->lang.reset();
    return ctx;
}

void fillRow(RuleGridWidget &grid, int row, const QStringList &cells)
{
    // cells[0] goes to table column 1. For a checkbox column only "Y" checks it; any other text
    // unchecks it.
    for (int column = 1; column <= cells.size(); ++column) {
        if (grid.table().kind(column) == ColumnKind::Checkbox)
            grid.ruleModel()->setChecked(row, column, cells[column - 1] == u"Y");
        else
            grid.ruleModel()->setText(row, column, cells[column - 1]);
    }
}

QStringList rowCells(const RuleGridWidget &grid, int row)
{
    QStringList cells;
    // Column 0 is the numbering column and is skipped. Checkbox cells read back as "Y" or "N", so
    // a row compares directly with the list given to fillRow.
    for (int column = 1; column < grid.table().columnCount(); ++column) {
        if (grid.table().kind(column) == ColumnKind::Checkbox)
            cells.append(grid.table().isChecked(row, column) ? "Y" : "N");
        else
            cells.append(grid.table().text(row, column));
    }
    return cells;
}

QPoint cellCentre(const RuleGridWidget &grid, int row, int column)
{
    // This converts a table cell, through the model index, into viewport coordinates for simulated
    // mouse clicks.
    return grid.visualRect(grid.ruleModel()->cellIndex(row, column)).center();
}

void show(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

// The grid's delegate with every text cell drawn by the style's item drawing:
// how the grid must keep looking.
class StyleDrawnDelegate : public RuleGridDelegate
{
public:
    using RuleGridDelegate::RuleGridDelegate;

    // Checkbox cells keep the grid's own drawing. Every other cell is drawn by the base styled
    // delegate, so an image comparison with the grid's own delegate shows whether its text drawing
    // matches the style's.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(Qt::CheckStateRole).isValid())
            RuleGridDelegate::paint(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }
};

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT
private slots:
    void modelConsistency_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("checkbox cells") << int(Variant::CheckboxCells);
        QTest::newRow("text") << int(Variant::Text);
    }

    void modelConsistency()
    {
        QFETCH(int, variant);
        auto grid = smallGrid(Variant(variant));
        auto ctx = context();
        // The tester watches every signal the model emits during the edits below and fails the
        // test on any inconsistent index, row count or change notification.
        QAbstractItemModelTester tester(grid->ruleModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        RuleGridModel &model = *grid->ruleModel();
        fillRow(*grid, 1, {"Y", "0x181", "2.0A (11 bits)", "m"});
        QVERIFY(model.setData(model.cellIndex(2, 2), "7"));
        QVERIFY(model.setData(model.cellIndex(2, 1), Qt::Checked, Qt::CheckStateRole));
        model.setReadOnly(3, 2, true);
        copyRuleRow(*grid, 1, *ctx);
        // The target row 3 is empty, so no overwrite question is asked and the paste goes through
        // even with one read-only cell in that row.
        QCOMPARE(pasteRuleRow(*grid, 3, *ctx), PasteOutcome::Pasted);
        insertRuleRow(*grid, 2, true);
        deleteRuleRow(*grid, 1, true);
        // Editing the table directly through editTable must still leave the model consistent for
        // the tester.
        model.editTable([](RuleTable &table) { table.clearData(); });
        model.setHeaders({"N", "A", "B", "C", "D"});
        // Section 0 shows the second header, "A", because the first header goes to the numbering
        // column's corner.
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    }

    void roles()
    {
        auto text = smallGrid(Variant::Text);
        RuleGridModel &model = *text->ruleModel();
        // The spaces around " 0x181 " are kept, as the display check below shows: cells store text
        // exactly as given.
        fillRow(*text, 1, {"Y", " 0x181 ", "2.0B (29 bits)", ""});

        const QModelIndex enable = model.cellIndex(1, 1);
        QCOMPARE(enable.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // A checkbox cell offers only its check state; it has no display text that could be drawn
        // next to the box.
        QVERIFY(!enable.data(Qt::DisplayRole).isValid());
        // The cell can be toggled but not opened in a text editor.
        QCOMPARE(enable.flags() & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable), Qt::ItemIsUserCheckable);
        QVERIFY(model.setData(enable, Qt::Unchecked, Qt::CheckStateRole));
        // In the text variant a checkbox cell stores its state as text, so unchecking writes "N".
        QCOMPARE(text->table().text(1, 1), QStringLiteral("N"));
        QCOMPARE(model.cellIndex(1, 2).data().toString(), QStringLiteral(" 0x181 "));
        QCOMPARE(model.cellIndex(1, 2).data(Qt::BackgroundRole).value<QBrush>().color(), Cyan);
        QCOMPARE(enable.data(Qt::BackgroundRole).value<QBrush>().color(), Orange);

        // Read-only cells take no edit and no toggle.
        model.setReadOnly(1, 1, true);
        model.setReadOnly(1, 2, true);
        QVERIFY(!(model.cellIndex(1, 1).flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!(model.cellIndex(1, 2).flags() & Qt::ItemIsEditable));
        // A read-only cell stays selectable, so keyboard navigation can still land on it.
        QVERIFY(model.cellIndex(1, 2).flags() & Qt::ItemIsSelectable);
        QVERIFY(!model.setData(model.cellIndex(1, 2), "x"));
        QVERIFY(!model.setData(model.cellIndex(1, 1), Qt::Checked, Qt::CheckStateRole));
        // Both refused setData calls left the row exactly as it was before.
        QCOMPARE(rowCells(*text, 1), QStringList({"N", " 0x181 ", "2.0B (29 bits)", ""}));

        // Row 0 and column 0 are the headers, with the hints over row 0.
        QCOMPARE(model.rowCount(), 3);
        // The column count of 4 leaves out the numbering column, which is only a header.
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Enable"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Mnemonic"));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("The CobID"));
        // Vertical section 2 shows "3": rule numbers run one above the model row.
        QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
        // Cell indexes into the header row or the numbering column are invalid, so those cannot be
        // edited through the model.
        QVERIFY(!model.cellIndex(0, 1).isValid());
        QVERIFY(!model.cellIndex(1, 0).isValid());

        // The corner above the numbering column shows that column's header.
        auto *corner = text->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        QCOMPARE(corner->text(), QStringLiteral("N"));
        corner->resize(40, 24);
        // The corner is given a fixed size so its two grabs are compared at equal size.
        const QImage captioned = corner->grab().toImage();
        model.setHeaders({"", "Enable", "CobID", "Type", "Mnemonic"});
        QCOMPARE(corner->text(), QString());
        QVERIFY(corner->grab().toImage() != captioned); // the caption is painted

        // A checkbox cell keeps its state, not text.
        auto cells = smallGrid(Variant::CheckboxCells);
        RuleGridModel &cellModel = *cells->ruleModel();
        // In the CheckboxCells variant the state is kept apart from the text, so the text stays
        // empty.
        QVERIFY(cellModel.setData(cellModel.cellIndex(2, 1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(cells->table().isChecked(2, 1));
        QCOMPARE(cells->table().text(2, 1), QString());
        // Text written to a checkbox cell is refused in this variant.
        QVERIFY(!cellModel.setData(cellModel.cellIndex(2, 1), "Y", Qt::EditRole));
    }

    void checkboxClickAndSpace_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("checkbox cells") << int(Variant::CheckboxCells) << false;
        QTest::newRow("text") << int(Variant::Text) << false;
        QTest::newRow("read-only") << int(Variant::Text) << true;
    }

    void checkboxClickAndSpace()
    {
        QFETCH(int, variant);
        QFETCH(bool, readOnly);
        auto grid = smallGrid(Variant(variant));
        show(*grid);
        // The cell starts unchecked so the first toggle has a known direction.
        grid->ruleModel()->setChecked(2, 1, false);
        grid->ruleModel()->setReadOnly(2, 1, readOnly);

        // A single click both makes the cell current and toggles it; on a read-only cell it only
        // moves the current cell.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(*grid, 2, 1));
        QCOMPARE(grid->currentCell(), (GridCell{2, 1}));
        QCOMPARE(grid->table().isChecked(2, 1), !readOnly);
        if (Variant(variant) == Variant::Text)
            QCOMPARE(grid->table().text(2, 1), readOnly ? "N" : "Y");

        QTest::keyClick(grid.get(), Qt::Key_Space);
        // Both rows expect unchecked here: an editable cell toggles back off, and a read-only cell
        // never left off.
        QCOMPARE(grid->table().isChecked(2, 1), false);
        QTest::keyClick(grid.get(), Qt::Key_Space);
        QCOMPARE(grid->table().isChecked(2, 1), !readOnly);
        // Neither the click nor Space opened a text editor on the checkbox cell.
        QVERIFY(grid->findChildren<QLineEdit *>().isEmpty());
    }

    void pasteThroughModal_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("copies"); // in order: "here" this grid, "other" another table's grid
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<bool>("answer");    // to a question, if any
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("written");

        const QString notCopied = "Error!!! Copy a valid row before Paste it";
        const QString foreign = "Error in the Copy values!!! Copy a valid row before Paste it";
        const QString inUse = "Row Already used. Do you want to overwrite the values?";
        const QStringList empty = {"N", "", "", ""};
        // A row counts as in use as soon as one text cell holds text; " x" in the Mnemonic column
        // is enough.
        const QStringList used = {"N", "", "", " x"};
        const int tx = int(Variant::Text);
        const int cb = int(Variant::CheckboxCells);

        QTest::newRow("nothing copied") << tx << "" << empty << true << QStringList{notCopied} << QStringList{}
                                        << false;
        // A copy made in another grid does not count here: this grid needs its own copy.
        QTest::newRow("copied in another window only")
            << tx << "other" << empty << true << QStringList{notCopied} << QStringList{} << false;
        // Copying here and then in the other grid leaves the buffer holding the receive table's
        // row, whose shape does not match this table.
        QTest::newRow("buffer of another table") << tx << "here other" << empty << true << QStringList{foreign}
                                                 << QStringList{} << false;
        QTest::newRow("row in use, No") << tx << "here" << used << false << QStringList{} << QStringList{inUse}
                                        << false;
        QTest::newRow("row in use, Yes") << tx << "here" << used << true << QStringList{} << QStringList{inUse}
                                         << true;
        QTest::newRow("empty row, no question") << tx << "here" << empty << false << QStringList{}
                                                << QStringList{} << true;
        // In the CheckboxCells variant, a CobID of a single space already counts as in use.
        QTest::newRow("checkbox cells: blanks are in use, No")
            << cb << "here" << QStringList{"N", " ", "", ""} << false << QStringList{} << QStringList{inUse}
            << false;
        QTest::newRow("checkbox cells: in use, Yes")
            << cb << "here" << QStringList{"Y", "7", "", ""} << true << QStringList{} << QStringList{inUse}
            << true;
        QTest::newRow("checkbox cells: buffer of another table")
            << cb << "here other" << empty << true << QStringList{foreign} << QStringList{} << false;
    }

    void pasteThroughModal()
    {
        QFETCH(int, variant);
        QFETCH(QString, copies);
        QFETCH(QStringList, target);
        QFETCH(bool, answer);
        QFETCH(bool, written);

        auto ctx = context();
        auto grid = smallGrid(Variant(variant));
        auto other = receiveGrid();
        const QStringList source = {"Y", "0x181", "2.0A (11 bits)", "first"};
        fillRow(*grid, 1, source);
        fillRow(*grid, 2, target);
        for (const QString &copy : copies.split(u' ', Qt::SkipEmptyParts))
            copyRuleRow(copy == u"here" ? *grid : *other, 1, *ctx);

        ModalScript modal;
        // The answer is used only if a question is asked; rows without a question ignore it.
        modal.answers = {answer};
        QSignalSpy changed(grid->ruleModel(), &QAbstractItemModel::dataChanged);
        const PasteOutcome outcome = pasteRuleRow(*grid, 2, *ctx);

        QTEST(modal.errors, "errors");
        QTEST(modal.questions, "questions");
        QCOMPARE(outcome == PasteOutcome::Pasted, written);
        QCOMPARE(rowCells(*grid, 2), written ? source : target);
        // The source row is never changed by the paste.
        QCOMPARE(rowCells(*grid, 1), source);
        if (written) {
            // The view learns about the pasted row.
            QVERIFY(!changed.isEmpty());
            const auto args = changed.constLast();
            // Rule 2 is model row 1, so the change range reported must include that row.
            QVERIFY(args[0].toModelIndex().row() <= 1 && args[1].toModelIndex().row() >= 1);
        }
    }

    void everyShowingStartsWithoutCopy()
    {
        auto ctx = context();
        auto grid = smallGrid(Variant::Text);
        fillRow(*grid, 1, {"Y", "1", "", ""});
        show(*grid);
        ModalScript modal;

        copyRuleRow(*grid, 1, *ctx);
        QVERIFY(grid->hasCopiedRow());
        grid->hide();
        show(*grid);
        // Hiding and showing the grid clears its copied flag, so a paste after the new showing is
        // refused.
        QVERIFY(!grid->hasCopiedRow());
        QCOMPARE(pasteRuleRow(*grid, 2, *ctx), PasteOutcome::NotCopied);
        QCOMPARE(modal.errors, QStringList{"Error!!! Copy a valid row before Paste it"});

        // The buffer kept its row; a copy in this showing allows the paste again.
        QCOMPARE(ctx->rowBuffer.values.value(1), QStringLiteral("1"));
        // Copying again in this showing makes paste possible again.
        copyRuleRow(*grid, 1, *ctx);
        QCOMPARE(pasteRuleRow(*grid, 2, *ctx), PasteOutcome::Pasted);
        // One copy serves more than one paste.
        QCOMPARE(pasteRuleRow(*grid, 3, *ctx), PasteOutcome::Pasted);
        QCOMPARE(rowCells(*grid, 3), QStringList({"Y", "1", "", ""}));
        // Only the refused paste before the new copy raised an error.
        QCOMPARE(modal.errors.size(), 1);
    }

    void rowButtonsRepaintTheRowsBelow()
    {
        auto grid = smallGrid(Variant::Text);
        fillRow(*grid, 1, {"Y", "1", "", ""});
        fillRow(*grid, 3, {"Y", "3", "", ""});
        QSignalSpy changed(grid->ruleModel(), &QAbstractItemModel::dataChanged);
        // Deleting rule 1 moves rule 3 up to rule 2 and leaves the last rule empty.
        deleteRuleRow(*grid, 1);
        QCOMPARE(changed.size(), 1);
        // A single dataChanged from rule 1, column 1 to rule 3, column 4 covers the deleted row
        // and every row that moved below it.
        QCOMPARE(changed[0][0].toModelIndex(), grid->ruleModel()->cellIndex(1, 1));
        QCOMPARE(changed[0][1].toModelIndex(), grid->ruleModel()->cellIndex(3, 4));
        QCOMPARE(grid->ruleModel()->cellIndex(2, 2).data().toString(), QStringLiteral("3"));
    }

    void enterKey_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("nextRow");
        QTest::addColumn<int>("nextColumn");

        QTest::newRow("next column") << true << 2 << 2 << 2 << 3;
        QTest::newRow("next row") << true << 2 << 4 << 3 << 1;
        // From the last cell, rule 3 column 4, Enter wraps to rule 1 column 1.
        QTest::newRow("last cell wraps to row 1") << true << 3 << 4 << 1 << 1;
        QTest::newRow("setting off") << false << 2 << 2 << 2 << 2;
        QTest::newRow("setting off, last cell") << false << 3 << 4 << 3 << 4;
    }

    void enterKey()
    {
        QFETCH(bool, enabled);
        QFETCH(int, row);
        QFETCH(int, column);

        auto ctx = context();
        auto grid = smallGrid(Variant::Text);
        // The handler captures the context, not a copy of the flag, so the value it reads is the
        // one in force when the key arrives.
        grid->setKeyPressHandler([&](QKeyEvent *e) { return nextCell(*grid, e, ctx->state); });
        show(*grid);

        // The setting counts at the moment of the key, not when the handler was set.
        ctx->state.jumpToNextField = enabled;
        grid->setCurrentCell(row, column);
        QTest::keyClick(grid.get(), Qt::Key_Return);
        QTEST(grid->currentRow(), "nextRow");
        QTEST(grid->currentColumn(), "nextColumn");
        // Return only moves the current cell; it does not open an editor.
        QVERIFY(grid->findChildren<QLineEdit *>().isEmpty());

        // The keypad Enter too; the answer tells whether the key was consumed.
        grid->setCurrentCell(row, column);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
        // nextCell returns true only when it consumed the key, which happens when the jump setting
        // is on.
        QCOMPARE(nextCell(*grid, &enter, ctx->state), enabled);
        QTEST(grid->currentRow(), "nextRow");
        QTEST(grid->currentColumn(), "nextColumn");
        grid->setCurrentCell(row, column);
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QVERIFY(!nextCell(*grid, &letter, ctx->state));
        // A letter is not consumed and does not move the current cell.
        QCOMPARE(grid->currentCell(), (GridCell{row, column}));
    }

    void enterEndsAnEdit_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("nextColumn");
        QTest::newRow("jump on") << true << 3;
        QTest::newRow("jump off") << false << 2;
    }

    void enterEndsAnEdit()
    {
        QFETCH(bool, enabled);
        auto ctx = context();
        ctx->state.jumpToNextField = enabled;
        auto grid = smallGrid(Variant::Text);
        grid->setKeyPressHandler([&](QKeyEvent *e) { return nextCell(*grid, e, ctx->state); });
        show(*grid);
        grid->setFocus();

        grid->setCurrentCell(2, 2);
        // The key that starts the edit becomes the editor's first character, so "0" followed by
        // "x181" gives "0x181".
        QTest::keyClick(grid.get(), Qt::Key_0); // typing starts the edit
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "x181");
        QTest::keyClick(editor, Qt::Key_Return);
        // QTRY_VERIFY waits for the editor to close, since it is removed after the commit rather
        // than immediately.
        QTRY_VERIFY(grid->findChildren<QLineEdit *>().isEmpty());
        QCOMPARE(grid->table().text(2, 2), QStringLiteral("0x181"));
        QCOMPARE(grid->currentRow(), 2);
        // After Return ends the edit, the jump to the next column happens only with the setting
        // on.
        QTEST(grid->currentColumn(), "nextColumn");
    }

    // The editor of a text cell holds the whole text, past the line edit's default limit.
    void longTextSurvivesAnEdit()
    {
        auto grid = smallGrid(Variant::Text);
        // At 40001 characters the text is longer than the 32767 characters a QLineEdit accepts by
        // default.
        const QString longText = QString(40000, u'm') + u'!';
        grid->ruleModel()->setText(2, 4, longText);
        show(*grid);
        grid->setCurrentCell(2, 4);
        grid->edit(grid->ruleModel()->cellIndex(2, 4));
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        // The editor holds every character, so its length limit was raised for this cell.
        QCOMPARE(editor->text().size(), longText.size());
        grid->setCurrentCell(3, 4); // leaving the cell commits the editor
        QTRY_VERIFY(grid->findChildren<QLineEdit *>().isEmpty());
        QCOMPARE(grid->table().text(2, 4), longText);
    }

    void headerDoubleClick_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("fitted");
        QTest::newRow("header, on") << true << "header" << true;
        QTest::newRow("header, off") << false << "header" << false;
        // A double-click on the section edge, where the header's own resize handle sits, also
        // leaves the width unchanged when the setting is off.
        QTest::newRow("header edge, off") << false << "edge" << false;
        QTest::newRow("data cell, on") << true << "cell" << false;
    }

    void headerDoubleClick()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, where);
        QFETCH(bool, fitted);

        auto ctx = context();
        auto grid = smallGrid(Variant::Text);
        connect(grid.get(), &RuleGridWidget::cellDoubleClicked, grid.get(),
                [&](int r, int c) { autoSizeColumn(*grid, r, c, ctx->state); });
        const QString longest = "a mnemonic wider than its column";
        grid->ruleModel()->setText(2, 4, longest);
        grid->ruleModel()->setText(3, 4, "short");
        show(*grid);
        // The setting is changed after the connection is made; autoSizeColumn reads the state at
        // the moment of the click.
        ctx->state.doubleClickAutoSize = enabled;

        QHeaderView *header = grid->horizontalHeader();
        const int before = grid->gridColumnWidth(4);
        // Header section 3 is table column 4, the Mnemonic column.
        const int x = header->sectionViewportPosition(3);
        if (where == u"header")
            QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x + before / 2, header->height() / 2));
        else if (where == u"edge")
            QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x + before - 1, header->height() / 2));
        else
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(*grid, 3, 4));

        QCOMPARE(grid->gridColumnWidth(4), fitted ? fittingWidth(*grid, 4) : before);
        // The fitted width must differ from the starting width, or the "fitted" and "not fitted"
        // rows could not be told apart.
        QVERIFY(fittingWidth(*grid, 4) != before);
        // Fitting resizes only the clicked column; its neighbour keeps its 90 pixels.
        QCOMPARE(grid->gridColumnWidth(2), 90);
    }

    // The fitted width shows the widest text whole, in the cells and in the
    // header; a cell one pixel narrower elides it.
    void fitShowsEveryTextWhole_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("headerWidest");
        QTest::newRow("text column") << 4 << "Mnemonic" << "a mnemonic wider than its column" << false;
        QTest::newRow("list column") << 3 << "Type" << "2.0B (29 bits) and some more" << false;
        QTest::newRow("header wider than the texts") << 2 << "A header wider than any of its cells" << "0x1" << true;
        QTest::newRow("checkbox column, long header") << 1 << "Enable this rule" << "" << true;
    }

    void fitShowsEveryTextWhole()
    {
        QFETCH(int, column);
        QFETCH(QString, header);
        QFETCH(QString, text);
        QFETCH(bool, headerWidest);
        auto grid = smallGrid(Variant::Text);
        QStringList headers{"N", "Enable", "CobID", "Type", "Mnemonic"};
        headers[column] = header;
        grid->ruleModel()->setHeaders(headers);
        if (!text.isEmpty())
            grid->ruleModel()->setText(2, column, text);
        QHeaderView *top = grid->horizontalHeader();
        top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter); // an elided end stays in place
        // The grid is widened to leave room for the column at 300 pixels more than its fit.
        grid->resize(1200, 300);
        show(*grid);

        // The place of the widest text at a column width; the right border stays out.
        const auto shownAt = [&](int width, QSize size) {
            grid->setGridColumnWidth(column, width);
            if (headerWidest)
                return top->viewport()->grab(QRect(QPoint(top->sectionViewportPosition(column - 1), 0), size)).toImage();
            return grid->viewport()->grab(QRect(grid->visualRect(grid->ruleModel()->cellIndex(2, column)).topLeft(), size)).toImage();
        };
        const int fitted = fittingWidth(*grid, column);
        // The row height minus one keeps the cell's bottom grid line out of the comparison.
        const int height = headerWidest ? top->height() : RuleGridWidget::DefaultRowHeight - 1;
        const QSize whole(fitted - 2, height);
        // The text region looks the same at the fitted width as with 300 spare pixels, so nothing
        // is elided at the fit.
        QCOMPARE(shownAt(fitted, whole), shownAt(fitted + 300, whole));
        if (headerWidest)
            return; // a header clips at its edge: its fit is its style's size, margins included
        const QSize cut(fitted - 3, height);
        // One pixel narrower changes the pixels: the text gets elided, so the fit is the narrowest
        // width that shows the text whole.
        QVERIFY(shownAt(fitted - 1, cut) != shownAt(fitted + 300, cut));
    }

    void checkboxColumnFitsItsBox()
    {
        auto grid = smallGrid(Variant::Text);
        grid->ruleModel()->setHeaders({"N", "", "CobID", "Type", "Mnemonic"});
        QStyleOptionButton box;
        const int indicator = grid->style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, grid.get());
        // With an empty header the fit is the style's checkbox indicator width plus one pixel.
        QCOMPARE(fittingWidth(*grid, 1), indicator + 1);
    }

    void listsAreSharedAndEditorsMadeOnDemand()
    {
        auto grid = receiveGrid();
        RuleGridModel &model = *grid->ruleModel();
        model.editTable([](RuleTable &table) {
            for (int row = 1; row < table.rowCount(); ++row)
                for (int column = 1; column < table.columnCount(); ++column)
                    table.setText(row, column, column >= 6 && column <= 13 ? QString::number(row) : "Y");
        });
        model.setText(3, 7, "5000"); // not an entry, as a file may hold
        show(*grid);

        // Nothing has been edited yet, so no combo box or line edit exists among the 512 × 14
        // cells.
        QVERIFY(grid->findChildren<QComboBox *>().isEmpty());
        QVERIFY(grid->findChildren<QLineEdit *>().isEmpty());
        QVERIFY(model.listModel(6));
        // All eight position columns share one list model instead of each holding 2001 entries.
        QCOMPARE(model.listModel(6), model.listModel(13));
        QCOMPARE(model.listModel(6)->rowCount(), 2001);
        QVERIFY(model.listModel(3) != model.listModel(6));
        // Text column 2 has no list model at all.
        QVERIFY(!model.listModel(2));

        // Picking an entry writes it and tells the window.
        QSignalSpy chosen(grid.get(), &RuleGridWidget::comboChanged);
        grid->setCurrentCell(2, 6);
        grid->edit(model.cellIndex(2, 6));
        QList<QComboBox *> combos = grid->findChildren<QComboBox *>();
        QCOMPARE(combos.size(), 1);
        QCOMPARE(combos[0]->model(), model.listModel(6));
        QVERIFY(combos[0]->isEditable()); // a position can be typed as well
        // The combo box opens on the cell's text, "2", the row number written to row 2.
        QCOMPARE(combos[0]->currentText(), QStringLiteral("2"));
        QTest::keyClick(combos[0], Qt::Key_Down);
        // Moving to the next entry writes "3" to the table at once, before the editor closes, and
        // emits comboChanged with the rule and the column.
        QCOMPARE(grid->table().text(2, 6), QStringLiteral("3"));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].toInt(), 2);
        QCOMPARE(chosen[0][1].toInt(), 6);
        QTest::keyClick(combos[0], Qt::Key_Escape);
        // Escape closes the editor, but the entry already written stays, as the table held it
        // before the key.
        QTRY_VERIFY(grid->findChildren<QComboBox *>().isEmpty());

        // A text that is no entry survives opening and leaving the editor.
        grid->setCurrentCell(3, 7);
        grid->edit(model.cellIndex(3, 7));
        combos = grid->findChildren<QComboBox *>();
        QCOMPARE(combos.size(), 1);
        // "5000" is not an entry, so the combo box selects none of them.
        QCOMPARE(combos[0]->currentIndex(), -1);
        grid->setCurrentCell(4, 7); // leaving the cell commits the editor
        QTRY_COMPARE(grid->findChildren<QComboBox *>().size(), 0);
        QCOMPARE(grid->table().text(3, 7), QStringLiteral("5000"));
        // The list model did not grow to take in the foreign text.
        QCOMPARE(model.listModel(7)->rowCount(), 2001);
    }

    // A list editor left open without the focus keeps its entry under the wheel;
    // the turn scrolls the grid instead.
    void wheelOverAListEditor_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("without focus") << false;
        QTest::newRow("with focus") << true;
    }

    void wheelOverAListEditor()
    {
        QFETCH(bool, focused);
        Widgets::guardWheel(*qApp);
        Widgets::guardWheel(*qApp); // a second call adds nothing
        auto grid = receiveGrid();
        RuleGridModel &model = *grid->ruleModel();
        model.setText(2, 6, "2");
        show(*grid);
        grid->setCurrentCell(2, 6);
        grid->edit(model.cellIndex(2, 6));
        const QList<QComboBox *> combos = grid->findChildren<QComboBox *>();
        QCOMPARE(combos.size(), 1);
        // A second guardWheel call adds nothing, so the single turn below acts only once.
        QComboBox *combo = combos[0];
        if (focused) {
            QApplication::setActiveWindow(grid.get());
            combo->setFocus();
        } else {
            grid->viewport()->setFocusPolicy(Qt::NoFocus);
            combo->clearFocus();
        }
        QCOMPARE(combo->hasFocus(), focused);
        const int top = grid->verticalScrollBar()->value();
        turnWheel(combo, -1);
        // A turn of -1 moves a focused combo box to the next entry; an unfocused one keeps "2" and
        // passes the turn to the grid, which scrolls down.
        QCOMPARE(combo->currentText(), focused ? QStringLiteral("3") : QStringLiteral("2"));
        QCOMPARE(grid->verticalScrollBar()->value() > top, !focused);
    }

    void headerHintIsTheHeaderToolTip()
    {
        auto grid = receiveGrid();
        QStringList hints;
        // One hint per data column; all 14 columns have one.
        for (int c = 1; c <= 14; ++c)
            hints.append(QStringLiteral("hint %1").arg(c));
        grid->ruleModel()->setHints(hints);
        // Header section 13 carries hint 14, because sections are one less than table columns.
        QCOMPARE(grid->ruleModel()->headerData(13, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("hint 14"));
        QCOMPARE(grid->ruleModel()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("hint 1"));
        // Hints appear only on the header; cells have no tooltip.
        QVERIFY(!grid->ruleModel()->cellIndex(1, 1).data(Qt::ToolTipRole).isValid());
        QCOMPARE(grid->gridColumnWidth(0), 40);
        QCOMPARE(grid->gridColumnWidth(14), 185);
        QCOMPARE(grid->rowHeight(0), RuleGridWidget::DefaultRowHeight);
    }

    void cellsLookAsTheStyleDrawsThem_data()
    {
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<int>("currentRow"); // 0: no current cell
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("pointSize"); // 0: the default font
        QTest::newRow("plain cells") << "m" << 0 << true << 0;
        QTest::newRow("selected cell") << "m" << 2 << true << 0;
        QTest::newRow("text wider than its cell") << "A mnemonic far wider than its column" << 0 << true << 0;
        QTest::newRow("text on two lines") << "first\nsecond" << 0 << true << 0;
        QTest::newRow("disabled grid") << "m" << 2 << false << 0;
        QTest::newRow("larger font") << "m" << 0 << true << 15;
    }

    void cellsLookAsTheStyleDrawsThem()
    {
        QFETCH(QString, mnemonic);
        QFETCH(int, currentRow);
        QFETCH(bool, enabled);
        QFETCH(int, pointSize);

        // Image 0 uses the grid's own delegate, image 1 the StyleDrawnDelegate; the test requires
        // them to be identical.
        QImage images[2];
        for (int k = 0; k < 2; ++k) {
            auto grid = smallGrid(Variant::Text);
            if (k == 1)
                grid->setItemDelegate(new StyleDrawnDelegate(grid->ruleModel(), grid.get()));
            fillRow(*grid, 1, {"Y", "0x181", "2.0A (11 bits)", mnemonic});
            fillRow(*grid, 2, {"N", "0x1BB36010", "2.0B (29 bits)", ""});
            if (currentRow > 0)
                grid->setCurrentCell(currentRow, 2);
            else
                grid->clearSelection();
            grid->setEnabled(enabled);
            // Twice, so the second drawing uses what the first laid out.
            grid->grab();
            // The font changes after the first grab, so the second grab draws with the new font
            // over the layout from the first.
            if (pointSize > 0) {
                QFont font = grid->font();
                font.setPointSize(pointSize);
                grid->setFont(font);
            }
            images[k] = grid->grab().toImage();
        }
        // Equal images show that every text cell the grid draws matches what the style itself
        // draws.
        QCOMPARE(images[0], images[1]);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets, grabs and simulated input need.
QTEST_MAIN(TestGrid)
#include "test_grid.moc"
