#pragma once
// Small helpers every window uses the same way.

#include <QList>
#include <QObject>
#include <QString>

class QAbstractButton;
class QCoreApplication;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace Widgets {

// A hint is the tool tip; screen readers get it as the description too.
void setHint(QWidget *widget, const QString &hint);

// A button's caption and hint.
void setCaption(QAbstractButton *button, const QString &caption, const QString &hint);

// A strip with the buttons at its right end, in the order given.
QHBoxLayout *buttonStrip(std::initializer_list<QWidget *> buttons);

// One-line fields in `root` (itself included) hold texts of any length: a
// loaded value is never cut to the fields' default limit.
void keepTextsWhole(QWidget *root);

// From now on no list, spin field or slider of any window changes its value by
// the wheel unless it has the keyboard focus: the turn goes to what holds it
// (a scrolling panel, the grid). Installing twice installs once.
void guardWheel(QCoreApplication &app);

} // namespace Widgets

// Address fields in a row: a "." moves the focus to the next field of the
// chain (when it can take the focus) and is never typed into any of them.
class DotKeyChain : public QObject
{
public:
    DotKeyChain(const QList<QLineEdit *> &chain, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLineEdit *> m_chain;
};
