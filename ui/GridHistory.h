#pragma once
// Undo and redo over a grid's table. Every change of the table, whatever made
// it (a cell edit, a row button, a paste, an import, the type rule after
// them), is recorded: the history keeps a copy of the table as last recorded,
// and the changes made during one turn of the event loop become one step
// holding the changed rows before and after. A step restores whole rows, read-
// only flags included, so nothing is re-run on undo.
//
// restart() makes the table as it is the start of the history; a window calls
// it after loading, and on OK and Cancel.

#include "common/RuleTable.h"

#include <QObject>

class QUndoStack;
class RuleGridModel;

class GridHistory : public QObject
{
    Q_OBJECT
public:
    explicit GridHistory(RuleGridModel &model, QObject *parent = nullptr);

    QUndoStack *stack() const { return m_stack; }

    void restart();
    // Records the changes not recorded yet as one step.
    void record();
    void undo();
    void redo();
    bool canUndo();
    bool canRedo();
    // The table is as it was at the start (or as undone to it).
    bool isAtStart();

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
    void changed(int first, int last);
    void apply(const Rows &rows);

    RuleGridModel &m_model;
    QUndoStack *m_stack;
    RuleTable m_recorded;      // the table as the history last saw it
    int m_dirtyFirst = 0;      // rows changed since, 0 when none
    int m_dirtyLast = 0;
    bool m_applying = false;
    bool m_recordQueued = false;
};
