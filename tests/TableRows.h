#pragma once
// Helpers of the core table tests: the English table, and rows read and set
// as lists of cell texts.

#include "common/RuleTable.h"
#include "language/LanguageTable.h"

#include <QStringList>

inline const LanguageTable &english()
{
    static const LanguageTable table = [] {
        LanguageTable t;
        t.reset();
        return t;
    }();
    return table;
}

// Row cells from column 1 on; in a checkbox-cell table "Y"/"N" set the boxes.
inline void setRow(RuleTable &table, int row, const QStringList &cells)
{
    for (int k = 0; k < cells.size(); ++k) {
        if (table.isCheckboxCell(row, k + 1))
            table.setChecked(row, k + 1, cells[k] == u"Y");
        else
            table.setText(row, k + 1, cells[k]);
    }
}

// Row cells from column 1 on, checkboxes as "Y"/"N".
inline QStringList rowOf(const RuleTable &table, int row)
{
    QStringList cells;
    for (int column = 1; column < table.columnCount(); ++column)
        cells << (table.isCheckboxCell(row, column) ? QString(table.isChecked(row, column) ? "Y" : "N")
                                                    : table.text(row, column));
    return cells;
}
