/*
 * Keeps a rule table as one flat, row-major list of cells plus one kind per grid column, with row
 * 0 for the headers and column 0 for the row numbers. Every accessor goes through the
 * bounds-checked cell lookup, so reads outside the grid give defaults and writes there are
 * dropped. The variant decides whether a checked state lives in the cell's flag or in its "Y"/"N"
 * text.
 */
#include "common/RuleTable.h"

// A negative dataRows is clamped to zero, so the header row always exists; for example, 3 data
// rows with two kinds give 4 rows by 3 columns.
RuleTable::RuleTable(Variant variant, int dataRows, const QList<ColumnKind> &kinds)
    : m_variant(variant)
    , m_rows(qMax(0, dataRows) + 1)
    , m_columns(int(kinds.size()) + 1)
{
    m_kinds.reserve(m_columns);
    // Column 0 gets Text, so m_kinds is indexed by grid column directly and kinds[k] lands at
    // column k + 1.
    m_kinds.append(ColumnKind::Text);
    m_kinds.append(kinds);
    m_cells.resize(qsizetype(m_rows) * m_columns);
    for (int row = 1; row < m_rows; ++row)
        cell(row, 0)->text = QString::number(row);
}

ColumnKind RuleTable::kind(int column) const
{
    return column >= 0 && column < m_columns ? m_kinds[column] : ColumnKind::Text;
}

bool RuleTable::isCheckboxCell(int row, int column) const
{
    // Row 0 is left out, so the header cell of a checkbox column still holds text.
    return m_variant == Variant::CheckboxCells && row > 0 && contains(row, column)
           && m_kinds[column] == ColumnKind::Checkbox;
}

const RuleTable::Cell *RuleTable::cell(int row, int column) const
{
    // The index is row * columns + column; in a 4 by 3 table, cell (2, 1) is element 7.
    return contains(row, column) ? &m_cells[qsizetype(row) * m_columns + column] : nullptr;
}

RuleTable::Cell *RuleTable::cell(int row, int column)
{
    return contains(row, column) ? &m_cells[qsizetype(row) * m_columns + column] : nullptr;
}

const QString &RuleTable::text(int row, int column) const
{
    // A function-level static gives out-of-range reads a reference that stays valid after the call
    // returns.
    static const QString none;
    const Cell *c = cell(row, column);
    return c ? c->text : none;
}

void RuleTable::setText(int row, int column, const QString &text)
{
    if (Cell *c = cell(row, column))
        c->text = text;
}

bool RuleTable::isChecked(int row, int column) const
{
    const Cell *c = cell(row, column);
    if (!c)
        return false;
    // In a text table only the exact text "Y" counts, so "y" or "Yes" reads as unchecked.
    return m_variant == Variant::CheckboxCells ? c->checked : c->text == u"Y";
}

void RuleTable::setChecked(int row, int column, bool checked)
{
    Cell *c = cell(row, column);
    if (!c)
        return;
    if (m_variant == Variant::CheckboxCells)
        c->checked = checked;
    else
        c->text = checked ? QStringLiteral("Y") : QStringLiteral("N");
}

bool RuleTable::isReadOnly(int row, int column) const
{
    const Cell *c = cell(row, column);
    return c && c->readOnly;
}

void RuleTable::setReadOnly(int row, int column, bool readOnly)
{
    if (Cell *c = cell(row, column))
        c->readOnly = readOnly;
}

void RuleTable::setHeaders(const QStringList &headers)
{
    // Both bounds hold and row 0 always exists, so the lookup cannot return null here.
    for (int column = 0; column < m_columns && column < headers.size(); ++column)
        cell(0, column)->text = headers[column];
}

void RuleTable::clearData()
{
    for (int row = 1; row < m_rows; ++row) {
        for (int column = 1; column < m_columns; ++column) {
            Cell *c = cell(row, column);
            c->text.clear();
            c->checked = false;
        }
    }
}

QStringList noneAndNumbers(int count)
{
    QStringList entries;
    // Count 3 gives None, 0, 1, 2; a negative count gives only None.
    entries.reserve(qMax(0, count) + 1);
    entries.append(QStringLiteral("None"));
    for (int i = 0; i < count; ++i)
        entries.append(QString::number(i));
    return entries;
}
