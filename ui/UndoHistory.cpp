/*
 * Turns a window's changes into steps on a QUndoStack and wires Undo and Redo buttons and keys to
 * it. changed() queues one record() for the end of the event-loop turn. undo, redo and the three
 * queries each call record() first, so a pending change becomes a step before they act.
 * recordTogether brackets an edit and an outside command in one macro. UndoButtons follows the
 * stack's signals and keeps the window's line edits from taking the undo keys for themselves.
 */
#include "ui/UndoHistory.h"

#include "ui/AppContext.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>

namespace {

constexpr int TxtUndo = 3323;
constexpr int TxtRedo = 3324;
constexpr int TxtUndoHint = 3325;
constexpr int TxtRedoHint = 3326;

const QList<QKeySequence> &undoKeys()
{
    // QKeySequence::Undo is the platform's standard undo binding; the redo keys are listed as
    // explicit combinations.
    static const QList<QKeySequence> keys{QKeySequence::Undo};
    return keys;
}

const QList<QKeySequence> &redoKeys()
{
    static const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    return keys;
}

bool matches(const QKeyEvent &event, const QList<QKeySequence> &keys)
{
    // keyCombination carries the modifiers, so Ctrl+Shift+Z is compared as a whole against each
    // listed sequence.
    const QKeySequence pressed(event.keyCombination());
    for (const QKeySequence &key : keys) {
        if (key.matches(pressed) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

} // namespace

UndoHistory::UndoHistory(QObject *parent)
    : QObject(parent)
    , m_stack(new QUndoStack(this))
{
}

void UndoHistory::changed()
{
    // A second change in the same turn finds a record already queued and adds nothing.
    if (m_recordQueued)
        return;
    // The rest of this user action (the type rule after a pick, say) joins the step.
    m_recordQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recordQueued = false;
            record();
        },
        Qt::QueuedConnection);
}

void UndoHistory::undo()
{
    // Recording first makes a change from this turn its own step, so that change is the one
    // undone.
    record();
    m_stack->undo();
}

void UndoHistory::redo()
{
    record();
    m_stack->redo();
}

void UndoHistory::recordTogether(const std::function<void()> &edit, QUndoCommand *beyond)
{
    record();
    m_stack->beginMacro(QString());
    edit();
    // This record() captures what `edit` changed inside the macro; QUndoStack::push then runs the
    // redo of `beyond` within the same macro.
    record();
    if (beyond)
        m_stack->push(beyond);
    m_stack->endMacro();
}

bool UndoHistory::canUndo()
{
    record();
    return m_stack->canUndo();
}

bool UndoHistory::canRedo()
{
    record();
    return m_stack->canRedo();
}

bool UndoHistory::isAtStart()
{
    record();
    // Index 0 means no step on the stack is applied.
    return m_stack->index() == 0;
}

UndoButtons::UndoButtons(QWidget &window, UndoHistory &history)
    : QObject(&window)
{
    auto button = [&](const char *name) {
        auto *b = new QPushButton(&window);
        b->setObjectName(QLatin1String(name));
        // Not auto-default, so Enter in a dialog does not press Undo or Redo.
        b->setAutoDefault(false);
        // Each button stays disabled until the stack first emits canUndoChanged or canRedoChanged.
        b->setEnabled(false);
        return b;
    };
    Btn_Undo = button("Btn_Undo");
    Btn_Redo = button("Btn_Redo");
    QUndoStack *stack = history.stack();
    connect(stack, &QUndoStack::canUndoChanged, Btn_Undo, &QWidget::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, Btn_Redo, &QWidget::setEnabled);
    connect(Btn_Undo, &QPushButton::clicked, &history, &UndoHistory::undo);
    connect(Btn_Redo, &QPushButton::clicked, &history, &UndoHistory::redo);

    auto shortcut = [&](const QList<QKeySequence> &keys, void (UndoHistory::*slot)()) {
        auto *action = new QAction(&window);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
        connect(action, &QAction::triggered, &history, slot);
    };
    shortcut(undoKeys(), &UndoHistory::undo);
    shortcut(redoKeys(), &UndoHistory::redo);

    // The window's own line edits (not a grid's cell editors, made later) leave these keys to the window.
    for (QLineEdit *edit : window.findChildren<QLineEdit *>())
        edit->installEventFilter(this);
}

bool UndoButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (matches(key, undoKeys()) || matches(key, redoKeys()))
            return true; // not taken by the line edit: the window's shortcut fires
    }
    return QObject::eventFilter(watched, event);
}

void UndoButtons::addTo(QBoxLayout &strip)
{
    strip.addWidget(Btn_Undo);
    strip.addWidget(Btn_Redo);
}

void UndoButtons::retranslate(const AppContext &c)
{
    Btn_Undo->setText(c.text(TxtUndo));
    Btn_Redo->setText(c.text(TxtRedo));
    Widgets::setHint(Btn_Undo, c.text(TxtUndoHint));
    Widgets::setHint(Btn_Redo, c.text(TxtRedoHint));
}
