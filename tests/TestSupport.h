#pragma once
// Shared helpers of the window tests: a program folder in a temporary place,
// and the message seam answered and recorded.

#include "TestFiles.h"
#include "shell/MainWindow.h"
#include "ui/Modal.h"

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

// Records every message box and answers confirmations; runs modal dialogs
// through `onDialog` (default: reject) instead of a real modal loop.
class ModalScript
{
public:
    ModalScript();
    ~ModalScript();

    QStringList errors;
    QStringList warnings;
    QStringList questions;
    QList<QUrl> openedUrls;
    QStringList infos;
    QList<bool> answers;    // answers to confirmations, in order; Yes when exhausted
    std::function<int(QDialog &)> onDialog;

private:
    Modal::Hooks m_hooks;
};

class RuleGridWidget;
class QWidget;

// Clicks the button named `name` in `window`; a failed check when there is none.
void click(QWidget &window, const char *name);

// The text of the label named `name` in `window`, or "<missing NAME>".
QString labelText(QWidget &window, const char *name);

// The child of `parent` named `name`; stops the run when there is none.
template <class Child>
Child &childOf(QObject &parent, const char *name)
{
    auto *child = parent.findChild<Child *>(QLatin1String(name));
    if (!child)
        qFatal("no %s named %s", Child::staticMetaObject.className(), name);
    return *child;
}

// `dialog` as the window a test expects; stops the run when it is another.
template <class Window>
Window &windowOf(QDialog &dialog)
{
    auto *window = qobject_cast<Window *>(&dialog);
    if (!window)
        qFatal("a %s where the test expects another window", dialog.metaObject()->className());
    return *window;
}

// One notch of the mouse wheel over the middle of `widget`: forward (away from
// the user) when `notches` is positive. Returns whether something took it.
bool turnWheel(QWidget *widget, int notches);

// Picks `entry` in the drop-down list of a grid cell through real key events.
void choose(RuleGridWidget &grid, int row, int column, const QString &entry);

// A program folder in a temporary place, with the shipped LANGUAGE files.
class ProgramFolder
{
public:
    ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

// A program folder whose settings name the configuration "Plant A" (with its
// bin folder), and the main window started over it, so "Plant A" is open.
struct OpenPlantA
{
    ProgramFolder exe;
    ModalScript modal;
    std::unique_ptr<MainWindow> main;

    OpenPlantA();
    // A file of the configuration, by name.
    QString configurationFile(const QString &name) const;
};
