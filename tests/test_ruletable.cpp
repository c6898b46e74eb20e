// The rule-table data and the row operations of both table kinds, without widgets.
//
// Rows are written as text, one cell per data column joined by "|": a checkbox
// cell of a checkbox-cell table is "x" (checked) or "o", and a leading "#"
// marks a read-only cell.

#include "common/RowOperations.h"

#include <QTest>

namespace {

using Variant = RuleTable::Variant;

// Checkbox-cell table: Enable, Type, Position, Length.
RuleTable checkboxTable()
{
    // Four data rows, one per column kind; with the numbering column the table has 5 columns, and
    // with the header 5 rows.
    RuleTable table(Variant::CheckboxCells, 4,
                    {ColumnKind::Checkbox, ColumnKind::List, ColumnKind::Text, ColumnKind::Text});
    // Header texts cover every column, the numbering column "N" first.
    table.setHeaders({"N", "Enable", "Type", "Position", "Length"});
    return table;
}

// Text table: Enable, CobID, Type, OnTimer, Mnemonic.
RuleTable textTable()
{
    // Also four data rows; Enable and OnTimer are checkbox kind, but in this variant they hold
    // their text, "Y" or "N".
    RuleTable table(Variant::Text, 4,
                    {ColumnKind::Checkbox, ColumnKind::Text, ColumnKind::List, ColumnKind::Checkbox,
                     ColumnKind::Text});
    table.setHeaders({"N", "Enable", "CobID", "Type", "OnTimer", "Mnemonic"});
    return table;
}

RuleTable makeTable(Variant variant)
{
    // The variant picks one of the two tables above.
    return variant == Variant::CheckboxCells ? checkboxTable() : textTable();
}

// Writes one row from its text form into columns 1 onwards; column 0, the numbering, is never
// written.
void setRow(RuleTable &table, int row, const QString &line)
{
    const QStringList cells = line.split(u'|');
    // Extra cells are ignored, and a short line leaves the later columns as they were.
    for (int column = 1; column < table.columnCount() && column - 1 < cells.size(); ++column) {
        QString cell = cells[column - 1];
        // Every cell written sets its read-only flag, so a cell without "#" is made editable.
        table.setReadOnly(row, column, cell.startsWith(u'#'));
        if (cell.startsWith(u'#'))
            cell.remove(0, 1);
        // Only checkbox-cell tables have checkbox cells; in a text table "Y" and "N" are stored as
        // plain text.
        if (table.isCheckboxCell(row, column))
            table.setChecked(row, column, cell == u"x");
        else
            table.setText(row, column, cell);
    }
}

// The inverse of setRow: "#" first for a read-only cell, then "x"/"o" or the text.
QString rowText(const RuleTable &table, int row)
{
    QStringList cells;
    for (int column = 1; column < table.columnCount(); ++column) {
        QString cell = table.isReadOnly(row, column) ? QStringLiteral("#") : QString();
        if (table.isCheckboxCell(row, column))
            cell += table.isChecked(row, column) ? u'x' : u'o';
        else
            cell += table.text(row, column);
        cells.append(cell);
    }
    return cells.join(u'|');
}

// Data rows only, from row 1; the header row 0 is checked by verifyFrame.
QStringList rows(const RuleTable &table)
{
    QStringList result;
    for (int row = 1; row < table.rowCount(); ++row)
        result.append(rowText(table, row));
    return result;
}

// Lines beyond the table's rows are ignored.
void setRows(RuleTable &table, const QStringList &lines)
{
    for (int row = 1; row < table.rowCount() && row - 1 < lines.size(); ++row)
        setRow(table, row, lines[row - 1]);
}

// Header row, numbering column and shape, which no operation may touch.
void verifyFrame(const RuleTable &table, const RuleTable &fresh)
{
    // fresh is a copy of the table before any data was set, so its shape and header are the
    // reference.
    QCOMPARE(table.rowCount(), fresh.rowCount());
    QCOMPARE(table.columnCount(), fresh.columnCount());
    for (int column = 0; column < table.columnCount(); ++column)
        QCOMPARE(table.text(0, column), fresh.text(0, column));
    // Row numbers must equal the row index, so operations move contents, never the numbers.
    for (int row = 1; row < table.rowCount(); ++row)
        QCOMPARE(table.text(row, 0), QString::number(row));
}

// Rows 1 and 3 have a read-only Length; row 4 is checked with every other cell empty.
const QStringList checkboxRows = {
    "x|Int16|10|#2",
    "o|String|20|10",
    "x|Float|30|#4",
    "x|||",
};

// Row 3's CobID is two blanks, a cell of blanks only.
const QStringList textRows = {
    "Y|0x181|2.0A (11 bits)|N|first",
    "N|0x182||Y|",
    "Y|  |||",
    "Y|0x184|||last",
};

} // namespace

class TestRuleTable : public QObject
{
    Q_OBJECT
private slots:
    void newTable()
    {
        const RuleTable table = textTable();
        // Four data rows plus the header, five data columns plus the numbering.
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.columnCount(), 6);
        QCOMPARE(table.text(4, 0), QStringLiteral("4"));
        QCOMPARE(table.text(4, 5), QString());
        QVERIFY(!table.isReadOnly(4, 5));
        // Outside the table: nothing read, nothing written.
        RuleTable copy = table;
        // Row 5 is past the last data row and row -1 before the first; both writes are ignored.
        copy.setText(5, 1, "x");
        copy.setText(-1, 1, "x");
        QCOMPARE(copy.text(5, 1), QString());
        QCOMPARE(rows(copy), rows(table));
    }

    void checkboxInTextTableIsItsText()
    {
        RuleTable table = textTable();
        table.setChecked(1, 1, true);
        // In a text table setChecked writes "Y" or "N" as the cell's text.
        QCOMPARE(table.text(1, 1), QStringLiteral("Y"));
        table.setChecked(1, 1, false);
        QCOMPARE(table.text(1, 1), QStringLiteral("N"));
        // Only the exact text "Y" reads as checked: lowercase, a leading blank or an empty cell do
        // not.
        for (const char *text : {"y", " Y", "", "N"}) {
            table.setText(1, 1, text);
            QVERIFY2(!table.isChecked(1, 1), text);
        }
        QVERIFY(!table.isCheckboxCell(1, 1));
    }

    void deleteAndInsert_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("ops"); // D<row> / I<row>, "+" for checkFirst
        QTest::addColumn<QStringList>("expected");

        const int cb = int(Variant::CheckboxCells);
        const int tx = int(Variant::Text);

        // Deleting row 2 moves rows 3 and 4 up with their read-only flags; the vacated last row is
        // read-only everywhere, its box checked because of "+".
        QTest::newRow("cb delete middle: rows move up with their flags, last row read-only")
            << cb << "D2+" << QStringList{"x|Int16|10|#2", "x|Float|30|#4", "x|||", "#x|#|#|#"};
        QTest::newRow("cb delete without check_first leaves the last box unchecked")
            << cb << "D1-" << QStringList{"o|String|20|10", "x|Float|30|#4", "x|||", "#o|#|#|#"};
        QTest::newRow("cb delete last row only clears it")
            << cb << "D4+" << QStringList{"x|Int16|10|#2", "o|String|20|10", "x|Float|30|#4", "#x|#|#|#"};
        // Inserting at row 2 moves rows 2 and 3 down, gives row 2 empty editable cells with a
        // checked box, and drops old row 4.
        QTest::newRow("cb insert middle: new row editable, flags move down, last row lost")
            << cb << "I2+" << QStringList{"x|Int16|10|#2", "x|||", "o|String|20|10", "x|Float|30|#4"};
        QTest::newRow("cb insert without check_first")
            << cb << "I1-" << QStringList{"o|||", "x|Int16|10|#2", "o|String|20|10", "x|Float|30|#4"};
        QTest::newRow("cb insert last row only clears it")
            << cb << "I4+" << QStringList{"x|Int16|10|#2", "o|String|20|10", "x|Float|30|#4", "x|||"};
        // After D1+ row 4 is the read-only vacated row; inserting at row 2 pushes it out, so no
        // read-only row is left.
        QTest::newRow("cb insert above the read-only row left by a delete")
            << cb << "D1+ I2+" << QStringList{"o|String|20|10", "x|||", "x|Float|30|#4", "x|||"};
        QTest::newRow("cb insert right above it moves its flags down")
            << cb << "D1+ I3+" << QStringList{"o|String|20|10", "x|Float|30|#4", "x|||", "x|||"};
        QTest::newRow("cb delete twice: both vacated rows read-only")
            << cb << "D1+ D1-" << QStringList{"x|Float|30|#4", "x|||", "#x|#|#|#", "#o|#|#|#"};
        // Row 0 is the header and rows 5 and -1 are outside; none of these operations changes
        // anything.
        QTest::newRow("cb row 0 or beyond the table: nothing")
            << cb << "D0+ I0+ D5+ I5+ D-1+" << checkboxRows;

        // In a text table the vacated last row is emptied, Enable too, and nothing is made
        // read-only.
        QTest::newRow("text delete middle: last row empty, Enable included")
            << tx << "D2" << QStringList{"Y|0x181|2.0A (11 bits)|N|first", "Y|  |||", "Y|0x184|||last", "||||"};
        QTest::newRow("text delete last row only clears it")
            << tx << "D4" << QStringList{"Y|0x181|2.0A (11 bits)|N|first", "N|0x182||Y|", "Y|  |||", "||||"};
        // In a text table checkFirst puts "Y" in Enable of the inserted row.
        QTest::newRow("text insert with check_first: Enable Y, last row lost")
            << tx << "I2+" << QStringList{"Y|0x181|2.0A (11 bits)|N|first", "Y||||", "N|0x182||Y|", "Y|  |||"};
        QTest::newRow("text insert without check_first: all empty")
            << tx << "I1-" << QStringList{"||||", "Y|0x181|2.0A (11 bits)|N|first", "N|0x182||Y|", "Y|  |||"};
        QTest::newRow("text insert last row only clears it")
            << tx << "I4+" << QStringList{"Y|0x181|2.0A (11 bits)|N|first", "N|0x182||Y|", "Y|  |||", "Y||||"};
        QTest::newRow("text row 0 or beyond the table: nothing") << tx << "D0 I0+ D5 I5+" << textRows;
    }

    void deleteAndInsert()
    {
        QFETCH(int, variant);
        QFETCH(QString, ops);
        QFETCH(QStringList, expected);

        RuleTable table = makeTable(Variant(variant));
        // Copied before any data is set, as verifyFrame's reference.
        const RuleTable fresh = table;
        setRows(table, Variant(variant) == Variant::CheckboxCells ? checkboxRows : textRows);
        for (const QString &op : ops.split(u' ')) {
            const bool checkFirst = op.endsWith(u'+');
            // Strips the letter and any +/- suffix: for "D-1+" the size is 4, so mid(1, 2) gives
            // "-1"; for "D2" there is no suffix, so mid(1, 1) gives "2" and checkFirst is false.
            const int row = op.mid(1, op.size() - 1 - (op.endsWith(u'+') || op.endsWith(u'-'))).toInt();
            if (op.startsWith(u'D'))
                deleteRuleRow(table, row, checkFirst);
            else
                insertRuleRow(table, row, checkFirst);
        }
        QCOMPARE(rows(table), expected);
        verifyFrame(table, fresh);
    }

    void copy()
    {
        RuleTable cb = checkboxTable();
        // Blanks are kept as they are; Length is read-only.
        setRows(cb, {"o| Int16 |  10|#2"});
        RowBuffer buffer;
        copyRuleRow(cb, 1, buffer);
        // An unchecked box is copied as "N", and the read-only "#" is not copied.
        QCOMPARE(buffer.values, QStringList({"N", " Int16 ", "  10", "2"}));
        // Flags mark which copied values came from checkbox cells.
        QCOMPARE(buffer.checkboxFlags, QList<bool>({true, false, false, false}));

        // A text table copies every cell as text and leaves the flags alone.
        RuleTable tx = textTable();
        setRows(tx, {"Y| 0x181 ||N|"});
        copyRuleRow(tx, 1, buffer);
        QCOMPARE(buffer.values, QStringList({"Y", " 0x181 ", "", "N", ""}));
        // Still the four flags of the checkbox-table copy: a text-table copy does not write them.
        QCOMPARE(buffer.checkboxFlags, QList<bool>({true, false, false, false}));

        // No row: the buffer keeps the last copy.
        copyRuleRow(tx, 0, buffer);
        copyRuleRow(tx, 5, buffer);
        // Five values, from the text-table copy, so neither out-of-range copy changed the buffer.
        QCOMPARE(buffer.values.size(), 5);
    }

    void paste_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("expected"); // after the paste, confirmed when asked

        const int cb = int(Variant::CheckboxCells);
        const int tx = int(Variant::Text);
        const int pasted = int(PasteOutcome::Pasted);
        const int ask = int(PasteOutcome::AskOverwrite);

        // A target of empty cells takes the paste at once; the target's read-only flags are kept,
        // the source's are not copied.
        QTest::newRow("cb empty row: written, read-only flags of the target stay")
            << cb << "x|Int16|10|#2" << "o|||" << true << pasted << "x|Int16|10|2";
        // "x|||#" has four cells, the last read-only and empty, so the pasted Length arrives
        // read-only as "#1".
        QTest::newRow("cb unchecked box onto checked")
            << cb << "o|Byte|5|#1" << "x|||#" << true << pasted << "o|Byte|5|#1";
        QTest::newRow("cb row in use asks; the confirmed paste keeps target flags")
            << cb << "o|String|20|10" << "x|Float|30|#4" << true << ask << "o|String|20|#10";
        // In a checkbox-cell table any non-empty cell, even one of blanks, puts the target row in
        // use.
        QTest::newRow("cb a cell of blanks is in use")
            << cb << "x|Int16|10|2" << "o| ||" << true << ask << "x|Int16|10|2";
        QTest::newRow("cb blanks are pasted untrimmed")
            << cb << "x| Int16 | 10 |" << "o|||" << true << pasted << "x| Int16 | 10 |";
        QTest::newRow("cb not copied in this showing")
            << cb << "x|Int16|10|2" << "o|||" << false << int(PasteOutcome::NotCopied) << "o|||";

        QTest::newRow("text empty row")
            << tx << "N|0x181|2.0A (11 bits)|Y|m" << "Y||||" << true << pasted << "N|0x181|2.0A (11 bits)|Y|m";
        // In a text table blank cells and the texts of checkbox-kind columns do not put a row in
        // use.
        QTest::newRow("text blanks and checkbox texts only: not in use")
            << tx << "N|0x181||Y|" << "Y|   ||N| " << true << pasted << "N|0x181||Y|";
        // The Type list cell is looked at, so a chosen type puts the row in use.
        QTest::newRow("text a list cell is looked at")
            << tx << "N|0x181||Y|" << "Y||2.0A (11 bits)|N|" << true << ask << "N|0x181||Y|";
        // The Mnemonic "note" puts the row in use.
        QTest::newRow("text row in use asks")
            << tx << "Y|1||N|" << "N||| |note" << true << ask << "Y|1||N|";
        QTest::newRow("text not copied in this showing")
            << tx << "Y|1||N|" << "N|||| " << false << int(PasteOutcome::NotCopied) << "N|||| ";
    }

    void paste()
    {
        QFETCH(int, variant);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, copied);
        QFETCH(int, outcome);
        QFETCH(QString, expected);

        RuleTable table = makeTable(Variant(variant));
        const RuleTable fresh = table;
        setRow(table, 1, source);
        // Source row 1 and target row 3, with row 2 between them left empty.
        setRow(table, 3, target);
        RowBuffer buffer;
        copyRuleRow(table, 1, buffer);
        const RowBuffer copiedBuffer = buffer;

        // The first call is made without confirmation, so a row in use gives AskOverwrite.
        QCOMPARE(int(pasteRuleRow(table, 3, copied, buffer)), outcome);
        if (PasteOutcome(outcome) == PasteOutcome::AskOverwrite) {
            QCOMPARE(rowText(table, 3), target); // nothing before the answer
            // The same call with confirmation set pastes over the row in use.
            QCOMPARE(pasteRuleRow(table, 3, copied, buffer, true), PasteOutcome::Pasted);
        }
        QCOMPARE(rowText(table, 3), expected);
        // Neither the source row nor the buffer is changed by a paste.
        QCOMPARE(rowText(table, 1), source);
        QCOMPARE(buffer.values, copiedBuffer.values);
        verifyFrame(table, fresh);
    }

    void pasteRefusals()
    {
        RuleTable cb = checkboxTable();
        RuleTable tx = textTable();
        setRow(tx, 1, "Y|0x181||N|m");
        RowBuffer fromText;
        copyRuleRow(tx, 1, fromText);

        // A row of another table: refused before the row is looked at.
        setRow(cb, 2, "x|Int16|10|2");
        const QStringList before = rows(cb);
        // A text-table copy has five values, a checkbox-cell table four data columns: refused even
        // with confirmation.
        QCOMPARE(pasteRuleRow(cb, 2, true, fromText, true), PasteOutcome::SizeMismatch);
        // Not copied is checked before size, so it wins over the mismatch.
        QCOMPARE(pasteRuleRow(cb, 2, false, fromText, true), PasteOutcome::NotCopied);
        // An empty buffer is a size mismatch too.
        QCOMPARE(pasteRuleRow(cb, 2, true, RowBuffer{}, true), PasteOutcome::SizeMismatch);
        QCOMPARE(rows(cb), before);

        // The same table but no data row to paste into.
        QCOMPARE(pasteRuleRow(tx, 0, true, fromText), PasteOutcome::NoRow);
        // Row 5 is past the last data row of four.
        QCOMPARE(pasteRuleRow(tx, 5, true, fromText), PasteOutcome::NoRow);
        // The header row is left as it was.
        QCOMPARE(tx.header(1), QStringLiteral("Enable"));

        // Each refusal has its own number; Pasted has none, -1.
        QCOMPARE(pasteText(PasteOutcome::NotCopied), 1302);
        QCOMPARE(pasteText(PasteOutcome::SizeMismatch), 1301);
        QCOMPARE(pasteText(PasteOutcome::AskOverwrite), 1300);
        QCOMPARE(pasteText(PasteOutcome::Pasted), -1);
    }

    void pasteIntoCheckboxCellsTakesOnlyY()
    {
        RuleTable cb = checkboxTable();
        setRow(cb, 1, "x|||");
        // Column 1's value is "y" and flagged as coming from a checkbox cell.
        RowBuffer buffer{{"y", "T", "", ""}, {true, false, false, false}};
        QCOMPARE(pasteRuleRow(cb, 1, true, buffer), PasteOutcome::Pasted);
        // Only an exact "Y" checks a box, so "y" unchecks row 1's box.
        QCOMPARE(rowText(cb, 1), QStringLiteral("o|T||"));

        // Flags left short by copies from text tables count as text cells.
        buffer.checkboxFlags.clear();
        setRow(cb, 2, "x|||");
        QCOMPARE(pasteRuleRow(cb, 2, true, buffer), PasteOutcome::Pasted);
        // With no flag, column 1's "y" is taken as text, and the box keeps its check.
        QCOMPARE(rowText(cb, 2), QStringLiteral("x|T||"));
    }

    void jumpNextCell_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("nextRow");
        QTest::addColumn<int>("nextColumn");
        QTest::addColumn<int>("keyAfter");

        // Key 13 in row 2 column 3 moves to column 4 and is consumed, set to 0.
        QTest::newRow("next column") << 2 << 3 << 13 << true << 2 << 4 << 0;
        // Column 5 is a text table's last column, so the move goes to column 1 of the next row.
        QTest::newRow("last column: next row") << 2 << 5 << 13 << true << 3 << 1 << 0;
        // From the last cell, row 4 column 5, the move goes back to row 1 column 1.
        QTest::newRow("last cell: row 1 column 1") << 4 << 5 << 13 << true << 1 << 1 << 0;
        // With the setting off the key is left for the table and the cell stays.
        QTest::newRow("setting off: not moved, not consumed") << 2 << 3 << 13 << false << 2 << 3 << 13;
        QTest::newRow("other key") << 2 << 3 << int('a') << true << 2 << 3 << int('a');
        // The header row and the numbering column consume the key without moving.
        QTest::newRow("header row: consumed, not moved") << 0 << 3 << 13 << true << 0 << 3 << 0;
        QTest::newRow("numbering column: consumed, not moved") << 2 << 0 << 13 << true << 2 << 0 << 0;
    }

    void jumpNextCell()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, key);
        QFETCH(bool, enabled);

        // The key is passed by reference: nextCell sets it to 0 when it consumes it.
        char16_t k = char16_t(key);
        const GridCell next = nextCell(textTable(), {row, column}, k, enabled);
        QTEST(next.row, "nextRow");
        QTEST(next.column, "nextColumn");
        QTEST(int(k), "keyAfter");
    }
};

QTEST_GUILESS_MAIN(TestRuleTable)
#include "test_ruletable.moc"
