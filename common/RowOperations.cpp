/*
 * Implements the row buttons on a RuleTable. Copy fills a RowBuffer, paste checks the buffer and
 * writes it back, delete and insert shift rows with moveRow, and nextCell moves the Enter-key
 * selection. Data columns run from 1 to columnCount() - 1, buffer entry k holds column k + 1, and
 * checkbox cells travel as "Y" or "N". In a checkbox-cell table, delete and insert also shift the
 * per-cell read-only flags, while copy and paste leave them alone.
 */
#include "common/RowOperations.h"

#include "common/NumberText.h"

namespace {

// Row `to` takes the content of row `from`: the checked state of checkbox
// cells, the text of the others, and in a checkbox-cell table the read-only
// flags as well.
void moveRow(RuleTable &table, int from, int to)
{
    const bool withFlags = table.variant() == RuleTable::Variant::CheckboxCells;
    for (int column = 1; column < table.columnCount(); ++column) {
        if (table.isCheckboxCell(from, column))
            table.setChecked(to, column, table.isChecked(from, column));
        else
            table.setText(to, column, table.text(from, column));
        if (withFlags)
            table.setReadOnly(to, column, table.isReadOnly(from, column));
    }
}

} // namespace

void copyRuleRow(const RuleTable &table, int row, RowBuffer &buffer)
{
    if (!table.isDataRow(row))
        return;
    const int count = table.dataColumnCount();
    const bool checkboxCells = table.variant() == RuleTable::Variant::CheckboxCells;
    buffer.values.clear();
    buffer.values.reserve(count);
    if (checkboxCells)
        buffer.checkboxFlags.fill(false, count);
    for (int column = 1; column < table.columnCount(); ++column) {
        if (table.isCheckboxCell(row, column)) {
            buffer.checkboxFlags[column - 1] = true;
            // "Y" is the only value pasteRuleRow reads back as checked.
            buffer.values.append(table.isChecked(row, column) ? QStringLiteral("Y") : QStringLiteral("N"));
        } else {
            buffer.values.append(table.text(row, column));
        }
    }
}

bool isRowInUse(const RuleTable &table, int row)
{
    for (int column = 1; column < table.columnCount(); ++column) {
        // In a text table the checkbox column is ignored and blank-only text does not count; in
        // the other kind, any text in a non-checkbox cell counts.
        if (table.variant() == RuleTable::Variant::Text) {
            if (table.kind(column) != ColumnKind::Checkbox && !trimBlanks(table.text(row, column)).isEmpty())
                return true;
        } else if (!table.isCheckboxCell(row, column) && !table.text(row, column).isEmpty()) {
            return true;
        }
    }
    return false;
}

PasteOutcome pasteRuleRow(RuleTable &table, int row, bool hasCopiedRow, const RowBuffer &buffer,
                            bool overwriteConfirmed)
{
    if (!hasCopiedRow)
        return PasteOutcome::NotCopied;
    // Only the column count is compared, so a same-sized row from another table passes.
    if (buffer.values.size() != table.dataColumnCount())
        return PasteOutcome::SizeMismatch;
    if (!table.isDataRow(row))
        return PasteOutcome::NoRow;
    if (!overwriteConfirmed && isRowInUse(table, row))
        return PasteOutcome::AskOverwrite;

    const bool checkboxCells = table.variant() == RuleTable::Variant::CheckboxCells;
    for (int column = 1; column < table.columnCount(); ++column) {
        const QString &value = buffer.values[column - 1];
        // A flag list shorter than the values (never written by a checkbox-cell
        // copy) means no checkbox cells.
        const bool flagged = checkboxCells && column - 1 < buffer.checkboxFlags.size()
                             && buffer.checkboxFlags[column - 1];
        if (flagged)
            table.setChecked(row, column, value == u"Y");
        else
            table.setText(row, column, value);
    }
    return PasteOutcome::Pasted;
}

int pasteText(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::NotCopied:
        return RowTexts::NotCopied;
    case PasteOutcome::SizeMismatch:
        return RowTexts::CopyMismatch;
    case PasteOutcome::AskOverwrite:
        return RowTexts::RowInUse;
    // Neither has a message, so both fall through to -1.
    case PasteOutcome::Pasted:
    case PasteOutcome::NoRow:
        break;
    }
    return -1;
}

void deleteRuleRow(RuleTable &table, int row, bool checkFirst)
{
    if (!table.isDataRow(row))
        return;
    const int last = table.rowCount() - 1;
    // Working from the top down, row i takes row i + 1 before that row is overwritten. Afterwards
    // the last two rows hold the same content, so the last is cleared below.
    for (int i = row; i < last; ++i)
        moveRow(table, i + 1, i);

    const bool checkboxCells = table.variant() == RuleTable::Variant::CheckboxCells;
    for (int column = 1; column < table.columnCount(); ++column) {
        if (table.isCheckboxCell(last, column))
            table.setChecked(last, column, checkFirst && column == 1);
        else
            table.setText(last, column, QString());
        if (checkboxCells)
            table.setReadOnly(last, column, true);
    }
}

void insertRuleRow(RuleTable &table, int row, bool checkFirst)
{
    if (!table.isDataRow(row))
        return;
    // Working from the bottom up, row R - 1 first takes R - 2, so the old last row is lost and
    // each other row is copied before it is overwritten.
    for (int i = table.rowCount() - 2; i >= row; --i)
        moveRow(table, i, i + 1);

    const bool checkboxCells = table.variant() == RuleTable::Variant::CheckboxCells;
    for (int column = 1; column < table.columnCount(); ++column) {
        if (checkboxCells) {
            if (table.isCheckboxCell(row, column))
                table.setChecked(row, column, checkFirst && column == 1);
            else
                table.setText(row, column, QString());
            table.setReadOnly(row, column, false);
        } else {
            // In a text table, column 1 holds the text "Y" as its mark.
            table.setText(row, column, column == 1 && checkFirst ? QStringLiteral("Y") : QString());
        }
    }
}

GridCell nextCell(const RuleTable &table, GridCell selected, char16_t &key, bool enabled)
{
    if (!enabled || key != EnterKey)
        return selected;
    key = 0;
    // A selection in row 0 or column 0 still consumes the key but does not move.
    if (selected.row <= 0 || selected.column <= 0)
        return selected;
    if (selected.column < table.columnCount() - 1)
        return {selected.row, selected.column + 1};
    // With 5 rows and 4 columns, (2, 3) goes to (3, 1) and the last cell (4, 3) wraps to (1, 1).
    return {selected.row < table.rowCount() - 1 ? selected.row + 1 : 1, 1};
}
