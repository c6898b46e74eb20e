#pragma once
// The undo history of an editor window, and its two buttons with their keys.
//
// A history records the window's changes on its own, whatever made them: the
// changes of one turn of the event loop become one step. Undo and redo first
// record what is pending, so a change is never lost between two steps.
// restart() takes the window's state as the start: after loading, and when
// OK or Cancel closes the window.

#include <QObject>

#include <functional>

class QBoxLayout;
class QPushButton;
class QUndoCommand;
class QUndoStack;
class QWidget;
struct AppContext;

class UndoHistory : public QObject
{
    Q_OBJECT
public:
    explicit UndoHistory(QObject *parent = nullptr);

    QUndoStack *stack() const { return m_stack; }

    void undo();
    void redo();
    bool canUndo();
    bool canRedo();
    // Nothing changed since the start, or everything undone back to it.
    bool isAtStart();
    virtual void restart() = 0;
    // Records the pending changes as one step.
    virtual void record() = 0;
    // Makes what `edit` changes in the window and what `beyond` changes
    // outside it (on its redo, pushed here) one step; changes pending before
    // stay a step of their own. Together they must change something.
    void recordTogether(const std::function<void()> &edit, QUndoCommand *beyond);

protected:
    // Asks for record() at the end of this turn of the event loop.
    void changed();

private:
    QUndoStack *m_stack;
    bool m_recordQueued = false;
};

// Undo and Redo buttons for a window's strip, with Ctrl+Z, Ctrl+Y and
// Ctrl+Shift+Z anywhere in the window. A line edit with the focus gives
// these keys to the window's history, which holds its typing too.
class UndoButtons : public QObject
{
    Q_OBJECT
public:
    UndoButtons(QWidget &window, UndoHistory &history);

    void addTo(QBoxLayout &strip);
    void retranslate(const AppContext &context);

    QPushButton *Btn_Undo;
    QPushButton *Btn_Redo;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
