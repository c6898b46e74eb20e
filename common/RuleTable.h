#pragma once
// The data of a rule table: row 0 holds the column headers, column 0 the row
// numbers 1 to N, and every further row is one rule. The grid model shows this
// data; the row operations and the editors' load, check and save work on it
// directly, so every rule about it can be tested without a window.
//
// Two variants share the layout:
//  - checkbox-cell table: a cell of a checkbox column holds a checked state of
//    its own instead of text;
//  - text table: every cell holds text; a checkbox column keeps "Y" (checked)
//    or "N" (unchecked) as its text, and that text is what is copied and stored.
// In both, every cell carries a read-only flag that the window sets.

#include <QList>
#include <QString>
#include <QStringList>

// How a data column is edited.
enum class ColumnKind {
    Text,     // free text
    List,     // one entry of a fixed list, no typing
    Checkbox, // a check box
};

class RuleTable
{
public:
    enum class Variant { CheckboxCells, Text };

    RuleTable() = default;
    // A table of `dataRows` rules and one data column per entry of `kinds`
    // (kinds[k] for column k + 1). Column 0 holds the row numbers; every other
    // cell is empty, unchecked and editable.
    RuleTable(Variant variant, int dataRows, const QList<ColumnKind> &kinds);

    Variant variant() const { return m_variant; }
    // R: rows including the header row.
    int rowCount() const { return m_rows; }
    // C: columns including the numbering column.
    int columnCount() const { return m_columns; }
    int dataRowCount() const { return m_rows - 1; }
    int dataColumnCount() const { return m_columns - 1; }

    bool isDataRow(int row) const { return row >= 1 && row < m_rows; }
    bool contains(int row, int column) const
    {
        return row >= 0 && row < m_rows && column >= 0 && column < m_columns;
    }

    // Column 0 is a text column.
    ColumnKind kind(int column) const;
    // A cell that keeps a checked state instead of text: a checkbox column of
    // a checkbox-cell table. Text tables have none.
    bool isCheckboxCell(int row, int column) const;

    // Reading outside the table gives empty text, unchecked, editable;
    // writing outside it does nothing.
    const QString &text(int row, int column) const;
    void setText(int row, int column, const QString &text);

    // A checkbox cell's state; in a text table, whether the text is exactly "Y".
    bool isChecked(int row, int column) const;
    // Sets a checkbox cell's state; in a text table writes "Y" or "N".
    void setChecked(int row, int column, bool checked);

    bool isReadOnly(int row, int column) const;
    void setReadOnly(int row, int column, bool readOnly);

    // Header texts of columns 0 .. C-1 (row 0); extra entries are ignored.
    void setHeaders(const QStringList &headers);
    const QString &header(int column) const { return text(0, column); }

    // Every data row: empty text, unchecked; row numbers and headers stay,
    // and so do the read-only flags.
    void clearData();

private:
    struct Cell
    {
        QString text;
        bool checked = false;
        bool readOnly = false;
    };

    const Cell *cell(int row, int column) const;
    Cell *cell(int row, int column);

    Variant m_variant = Variant::Text;
    int m_rows = 1;
    int m_columns = 1;
    QList<ColumnKind> m_kinds; // per column, column 0 included
    QList<Cell> m_cells;       // row-major, m_rows * m_columns
};

// "None" followed by the decimal texts "0" to count-1: the entries of a list of
// positions where "None" means not mapped.
QStringList noneAndNumbers(int count);
