/*
 * Shared widget helpers: hints, right-aligned button strips, line edits without a length limit, an
 * application-wide guard against wheel turns changing unfocused value widgets, and a filter that
 * turns "." into a jump between address fields. The wheel guard sees every event through the
 * application, downgrades wheel focus at polish time, and resends a blocked turn up the parent
 * chain itself.
 */
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <limits>

namespace {

// Widgets whose value a wheel turn changes; a scroll bar only scrolls.
bool takesValueFromWheel(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
        || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Installed on the application, the filter sees every object's events; anything but a
        // wheel or polish event on a value widget passes on untouched.
        if ((type != QEvent::Wheel && type != QEvent::Polish) || !takesValueFromWheel(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::Polish) {
            // A wheel turn must not give the focus, or it would pass the guard.
            if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        // A focused widget keeps the normal wheel behaviour.
        if (widget->hasFocus())
            return false;
        passToParents(widget, static_cast<QWheelEvent *>(event));
        return true;
    }

private:
    // What Qt does for an ignored turn, done here so that it happens for sent
    // events too: each parent in turn, until one takes it or the window ends.
    // A parent may close the widget (a grid editor) while it scrolls.
    static void passToParents(QWidget *widget, QWheelEvent *event)
    {
        // The original is marked taken. Each parent gets a fresh copy, positioned in that parent's
        // own coordinates and starting unaccepted, so its accepted flag shows whether that parent
        // handled it.
        event->accept();
        // The walk ends at a top-level window, at a widget that blocks mouse propagation, at a
        // missing parent, or when a parent accepts.
        for (QWidget *w = widget; !w->isWindow() && !w->testAttribute(Qt::WA_NoMousePropagation);) {
            QWidget *parent = w->parentWidget();
            if (!parent)
                return;
            QWheelEvent turn(parent->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                             event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                             event->phase(), event->inverted(), event->source());
            turn.setAccepted(false);
            QCoreApplication::sendEvent(parent, &turn);
            if (turn.isAccepted())
                return;
            w = parent;
        }
    }
};

} // namespace

namespace Widgets {

void keepTextsWhole(QWidget *root)
{
    constexpr int NoLimit = std::numeric_limits<int>::max();
    // findChildren does not return root itself, hence the separate check.
    if (auto *edit = qobject_cast<QLineEdit *>(root))
        edit->setMaxLength(NoLimit);
    for (QLineEdit *edit : root->findChildren<QLineEdit *>())
        edit->setMaxLength(NoLimit);
}

void guardWheel(QCoreApplication &app)
{
    const QString name = QStringLiteral("WheelGuard");
    // The guard is found by its object name among the application's direct children, so a second
    // call returns early.
    if (app.findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *guard = new WheelGuard(&app);
    guard->setObjectName(name);
    app.installEventFilter(guard);
}

void setHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setAccessibleDescription(hint);
}

void setCaption(QAbstractButton *button, const QString &caption, const QString &hint)
{
    button->setText(caption);
    setHint(button, hint);
}

QHBoxLayout *buttonStrip(std::initializer_list<QWidget *> buttons)
{
    auto *strip = new QHBoxLayout;
    // The leading stretch takes the free space and pushes the buttons to the right end; the layout
    // has no parent, so the caller installs it.
    strip->addStretch();
    for (QWidget *b : buttons)
        strip->addWidget(b);
    return strip;
}

} // namespace Widgets

DotKeyChain::DotKeyChain(const QList<QLineEdit *> &chain, QObject *parent)
    : QObject(parent)
    , m_chain(chain)
{
    for (QLineEdit *field : m_chain)
        field->installEventFilter(this);
}

bool DotKeyChain::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses whose text is "." are handled; every other event passes through.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->text() != u".")
        return false;
    const qsizetype at = m_chain.indexOf(static_cast<QLineEdit *>(watched));
    if (at < 0)
        return false;
    if (at + 1 < m_chain.size()) {
        QLineEdit *next = m_chain[at + 1];
        // After the last field, or when the next field cannot take the focus, the dot is still
        // swallowed and the focus stays put.
        if (next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus) {
            next->setFocus(Qt::TabFocusReason);
            // Selecting the next field's text makes the following keystrokes replace it.
            next->selectAll();
        }
    }
    return true;
}
