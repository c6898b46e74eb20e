/*
 * Moves blocks of cells between a RuleTable and tab-separated clipboard text. copyBlock writes
 * each cell as cellValue gives it. planPaste splits the text with blockLines, checks that the
 * block fits, and runs each field through acceptedCell, replacing the field with the value the
 * cell will hold; it stops at the first problem. applyPaste writes a plan only when no problem was
 * recorded. EntryIndex maps typed text to a list entry for list columns, and pasteProblemMessage
 * turns a recorded problem into text from the language table.
 */
#include "exchange/CellBlock.h"

#include "common/NumberText.h"
#include "exchange/Csv.h"
#include "language/LanguageTable.h"

// Keys are case-folded entries mapped to their index. If two entries fold to the same key, the
// later one wins, since insert replaces the value.
EntryIndex::EntryIndex(const QStringList &entries)
    : m_entries(entries)
{
    m_folded.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        m_folded.insert(entries[i].toCaseFolded(), i);
}

std::optional<QString> EntryIndex::entryFor(const QString &text) const
{
    // Blank text maps to an empty cell, even for a list that has no empty entry.
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return QString();
    auto found = m_folded.constFind(trimmed.toCaseFolded());
    if (found != m_folded.cend())
        return m_entries[*found];
    // Second try: number text is reduced to its decimal form and looked up again, so "007" is
    // found when "7" is an entry.
    if (const auto number = parseNumberText(trimmed)) {
        found = m_folded.constFind(QString::number(*number));
        if (found != m_folded.cend())
            return m_entries[*found];
    }
    return std::nullopt;
}

bool isPositionList(const QStringList &entries)
{
    // Example: None, 0, 1, 2 passes. None, 1 fails because the second entry must read "0". A lone
    // "None" fails the size test.
    if (entries.size() < 2 || entries.first() != u"None")
        return false;
    for (int i = 1; i < entries.size(); ++i) {
        if (entries[i] != QString::number(i - 1))
            return false;
    }
    return true;
}

QString cellValue(const RuleTable &table, int row, int column)
{
    // A box cell becomes the single letter Y or N, which is what applyPaste reads back.
    if (table.isCheckboxCell(row, column))
        return QString(table.isChecked(row, column) ? u'Y' : u'N');
    return table.text(row, column);
}

namespace {

// The lines of clipboard text; text a spreadsheet did not quote (a lone quote
// at a field's start) is taken as it stands.
QList<QStringList> blockLines(const QString &text)
{
    // Quoted parsing is tried first. On a syntax error, such as an unmatched quote, the text is
    // split plainly on line breaks and tabs, so a field that merely starts with a quote pastes as
    // typed.
    CsvText parsed = parseDelimited(text, u'\t');
    if (parsed.error) {
        QString plain = text;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // One trailing line break is dropped so that it adds no empty row: "a\tb\n" gives one line
        // of two fields.
        if (plain.endsWith(u'\n'))
            plain.chop(1);
        QList<QStringList> lines;
        for (const QString &line : plain.split(u'\n'))
            lines.append(line.split(u'\t'));
        return lines;
    }
    QList<QStringList> lines;
    for (CsvRecord &record : parsed.records)
        lines.append(std::move(record.fields));
    return lines;
}

} // namespace

QString copyBlock(const RuleTable &table, const CellRange &range)
{
    QList<QStringList> records;
    for (int row = range.top; row <= range.bottom; ++row) {
        QStringList record;
        for (int column = range.left; column <= range.right; ++column)
            record.append(cellValue(table, row, column));
        records.append(record);
    }
    // Every line, including the last, ends with \n. delimitedField quotes any field that holds a
    // tab, a quote or a line break.
    return delimitedText(records, u'\t', u"\n");
}

PastePlan planPaste(const RuleTable &table, int row, int column, const QString &text, const QList<EntryIndex> &lists)
{
    PastePlan plan;
    plan.values = blockLines(text);
    // The width is the longest line. Shorter lines write only their own fields, and cells to their
    // right keep their values.
    qsizetype width = 0;
    for (const QStringList &line : std::as_const(plan.values))
        width = qMax(width, line.size());
    // No lines at all is reported through a default PasteProblem, whose kind is Empty.
    if (plan.values.isEmpty() || width == 0) {
        plan.problem = PasteProblem{};
        return plan;
    }
    // Example: three lines, the widest with two fields, pasted at (5, 2) give rows 5 to 7 and
    // columns 2 to 3.
    plan.range = {row, column, row + int(plan.values.size()) - 1, column + int(width) - 1};
    // The start must be a data row, and its column at least 1, and the block must end inside the
    // table. Otherwise the result is DoesNotFit, carrying the block's size and the start cell.
    if (!table.isDataRow(row) || column < 1 || plan.range.bottom >= table.rowCount()
        || plan.range.right >= table.columnCount()) {
        PasteProblem p;
        p.kind = PasteProblem::DoesNotFit;
        p.rows = plan.range.rows();
        p.columns = plan.range.columns();
        p.row = row;
        p.column = column;
        plan.problem = p;
        return plan;
    }
    for (int i = 0; i < plan.values.size(); ++i) {
        QStringList &line = plan.values[i];
        for (int j = 0; j < line.size(); ++j) {
            const int r = row + i;
            const int c = column + j;
            QString &value = line[j];
            const CellCheck cell = acceptedCell(table, r, c, value, lists);
            // The first refused cell ends planning. Fields already rewritten stay rewritten, but
            // the set problem keeps applyPaste from writing any of them.
            if (cell.refused) {
                PasteProblem p;
                p.kind = *cell.refused;
                p.row = r;
                p.column = c;
                p.text = value;
                plan.problem = p;
                return plan;
            }
            // The field is replaced by the accepted value, such as a list entry's own spelling, so
            // applyPaste writes only checked values.
            value = cell.value;
        }
    }
    return plan;
}

CellCheck acceptedCell(const RuleTable &table, int row, int column, const QString &text, const QList<EntryIndex> &lists)
{
    // NUL is refused before the column kind is examined, so it fails in every column.
    if (text.contains(QChar(0)))
        return {{}, PasteProblem::HoldsNul};
    std::optional<QString> accepted;
    switch (table.kind(column)) {
    case ColumnKind::Text:
        accepted = text;
        break;
    case ColumnKind::List:
        // A list column with no index in lists refuses every text.
        accepted = column < lists.size() ? lists[column].entryFor(text) : std::nullopt;
        break;
    case ColumnKind::Checkbox: {
        // Case and surrounding blanks are ignored, so " y " is accepted as Y.
        const QString yesNo = trimBlanks(text).toUpper();
        // A text table may hold an empty box cell (a row emptied by Delete Row).
        if (yesNo == u"Y" || yesNo == u"N" || (yesNo.isEmpty() && !table.isCheckboxCell(row, column)))
            accepted = yesNo;
        break;
    }
    }
    if (!accepted)
        return {{}, table.kind(column) == ColumnKind::Checkbox ? PasteProblem::NotYesNo : PasteProblem::NotAnEntry};
    return {*accepted, std::nullopt};
}

void applyPaste(RuleTable &table, const PastePlan &plan)
{
    // All or nothing: a plan carrying a problem writes no cell.
    if (plan.problem)
        return;
    for (int i = 0; i < plan.values.size(); ++i) {
        const QStringList &line = plan.values[i];
        for (int j = 0; j < line.size(); ++j) {
            const int row = plan.range.top + i;
            const int column = plan.range.left + j;
            // A checkbox cell is checked only for "Y". Other cells, including a box column whose
            // cell is not a checkbox, take the text as it stands.
            if (table.isCheckboxCell(row, column))
                table.setChecked(row, column, line[j] == u"Y");
            else
                table.setText(row, column, line[j]);
        }
    }
}

namespace {

// A column by its header, or by its number when the table has no headers.
QString columnName(const RuleTable &table, int column)
{
    const QString &header = table.header(column);
    // A table without headers names the column by its number.
    return header.isEmpty() ? QString::number(column) : header;
}

} // namespace

QString pasteProblemMessage(const PasteProblem &p, const RuleTable &table, const LanguageTable &texts)
{
    using namespace ClipboardTexts;
    // Each kind fills its text with the PasteProblem fields that planPaste or acceptedCell set for
    // that kind.
    switch (p.kind) {
    case PasteProblem::Empty:
        return texts.text(Empty);
    case PasteProblem::DoesNotFit:
        return texts.text(DoesNotFit).arg(QString::number(p.rows), QString::number(p.columns),
                                          QString::number(p.row), columnName(table, p.column));
    case PasteProblem::NotAnEntry:
        return texts.text(NotAnEntry).arg(QString::number(p.row), columnName(table, p.column), p.text);
    case PasteProblem::NotYesNo:
        return texts.text(NotYesNo).arg(QString::number(p.row), columnName(table, p.column), p.text);
    case PasteProblem::HoldsNul:
        return texts.text(HoldsNul).arg(QString::number(p.row), columnName(table, p.column));
    }
    return {};
}
