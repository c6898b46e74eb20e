/*
 * Runs a program as a child process and holds the caller in a local event loop while an
 * application-modal note shows the elapsed seconds. The loop ends when the process finishes or
 * `limitMs` passes. User input is excluded, but painting and timers go on. The outcome says
 * whether the program did not start, ended in time, or is still running past the limit.
 */
#include "update/ProgramStarter.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

ProgramStarter::Outcome ProcessStarter::Start_Program(const QString &program, const QStringList &arguments,
                                                      int limitMs, QWidget *parent)
{
    // The process is made on the heap because a program still running at the limit must outlive
    // this call.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->start();
    // The program has up to 10 s to start. The error text is taken before the process is deleted.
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
    // Refreshes every 250 ms. Seconds are whole by integer division, so 2600 ms shows "2 s".
    QObject::connect(&ticker, &QTimer::timeout, &loop, update);
    ticker.start(250);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    // A process that is no longer running needs no wait.
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    note.hide();

    if (process->state() == QProcess::NotRunning) {
        delete process;
        return {Outcome::Ended, {}};
    }
    // Past the limit the updater goes on by itself; it is never killed from here.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return {Outcome::StillRunning, {}};
}
