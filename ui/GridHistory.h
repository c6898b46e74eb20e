#pragma once
// Undo and redo over a grid's table. Every change of the table, whatever made
// it (a cell edit, a row button, a paste, an import, the type rule after
// them), is recorded: the history keeps a copy of the table as last recorded,
// and a step holds the rows that changed, before and after. A step restores
// whole rows, read-only flags included, so nothing is re-run on undo.

#include "common/RuleTable.h"
#include "ui/UndoHistory.h"

class RuleGridModel;

class GridHistory : public UndoHistory
{
    Q_OBJECT
public:
    explicit GridHistory(RuleGridModel &model, QObject *parent = nullptr);

    void restart() override;
    void record() override;

    // Rows as they stand, for a step.
    struct Rows
    {
        int first = 0;
        QList<QString> texts;     // row-major, data columns only
        QList<quint8> flags;      // bit 0 checked, bit 1 read-only
    };
    static Rows rowsOf(const RuleTable &table, int first, int last);
    static void setRows(RuleTable &table, const Rows &rows);

private:
    void rowsChanged(int first, int last);
    void apply(const Rows &rows);

    RuleGridModel &m_model;
    RuleTable m_recorded;      // the table as the history last saw it
    int m_dirtyFirst = 0;      // rows changed since, 0 when none
    int m_dirtyLast = 0;
    bool m_applying = false;
};
