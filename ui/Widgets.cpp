#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace Widgets {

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
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->text() != u".")
        return false;
    const qsizetype at = m_chain.indexOf(static_cast<QLineEdit *>(watched));
    if (at < 0)
        return false;
    if (at + 1 < m_chain.size()) {
        QLineEdit *next = m_chain[at + 1];
        if (next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus) {
            next->setFocus(Qt::TabFocusReason);
            next->selectAll();
        }
    }
    return true;
}
