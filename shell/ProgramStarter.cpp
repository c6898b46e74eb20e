#include "shell/ProgramStarter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Drops user input for as long as it lives. An event loop that only excludes
// input keeps it and delivers it when the wait ends: a click on a button made
// while the updater runs would then start a second update.
class InputDiscarder : public QObject
{
public:
    InputDiscarder() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDiscarder() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

ProgramStarter::Outcome ProcessStarter::startProgram(const QString &program, const QStringList &arguments,
                                                      int limitMs, QWidget *parent)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->start();
    if (!process->waitForStarted(10'000)) {
        Outcome failed{Outcome::NotStarted, process->errorString()};
        delete process;
        return failed;
    }

    QDialog note(parent);
    note.setObjectName(QStringLiteral("UpdaterRunningNote"));
    note.setWindowTitle(QFileInfo(program).fileName());
    note.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    note.setWindowModality(Qt::ApplicationModal);
    auto *text = new QLabel(&note);
    auto *layout = new QVBoxLayout(&note);
    layout->addWidget(text);
    const QString name = QDir::toNativeSeparators(program);
    QElapsedTimer clock;
    clock.start();
    auto update = [&] {
        text->setText(QStringLiteral("%1 is running (%2 s)").arg(name).arg(clock.elapsed() / 1000));
    };
    update();
    note.show();

    QEventLoop loop;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, update);
    ticker.start(250);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    {
        InputDiscarder discard;
        if (process->state() != QProcess::NotRunning)
            loop.exec();
        // Input that came in while the start blocked is dropped as well.
        QCoreApplication::processEvents();
    }
    note.hide();

    if (process->state() == QProcess::NotRunning) {
        Outcome ended{Outcome::Ended, {}, process->exitCode(), process->exitStatus() == QProcess::CrashExit};
        delete process;
        return ended;
    }
    // Past the limit the updater goes on by itself; it is never killed from here.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return {Outcome::StillRunning, {}};
}
