#include "shell/ProgramStarter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// Drops user input for as long as it lives: a click made while the updater
// runs must neither start a second update nor wait to be delivered after it.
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

// The note stands below the window it belongs to, or above it, so it never
// covers the fields the user filled in; on a screen without room, at its bottom.
void placeNote(QDialog &note, QWidget *parent)
{
    if (!parent)
        return;
    constexpr int Gap = 8;
    const QWidget *window = parent->window();
    note.adjustSize();
    const QRect frame = window->frameGeometry();
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const int height = note.height() + note.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    int y = frame.bottom() + Gap;
    if (y + height > room.bottom())
        y = frame.top() - Gap - height;
    if (y < room.top())
        y = room.bottom() - height;
    const int x = qBound(room.left(), frame.center().x() - note.width() / 2, qMax(room.left(), room.right() - note.width()));
    note.move(x, y);
}

// One run of a program: its note, its timers and its input discarder, gone
// with the outcome.
class ProgramRun : public QObject
{
public:
    ProgramRun(const QString &program, const QStringList &arguments, int limitMs, QWidget *parent,
               const QString &runningText, ProgramStarter::Done done)
        : m_process(new QProcess)
        , m_parent(parent)
        , m_runningText(runningText)
        , m_name(QDir::toNativeSeparators(program))
        , m_limitMs(limitMs)
        , m_done(std::move(done))
    {
        m_note = new QDialog(parent);
        m_note->setObjectName(QStringLiteral("UpdaterRunningNote"));
        m_note->setWindowTitle(QFileInfo(program).fileName());
        m_note->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        m_note->setWindowModality(Qt::ApplicationModal);
        m_text = new QLabel(m_note);
        auto *layout = new QVBoxLayout(m_note);
        layout->addWidget(m_text);

        m_ticker.setInterval(250);
        connect(&m_ticker, &QTimer::timeout, this, &ProgramRun::showElapsed);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            if (m_started)
                end({ProgramStarter::Outcome::StillRunning, {}});
            else // Qt's own words for a start that timed out
                end({ProgramStarter::Outcome::NotStarted,
                     QCoreApplication::translate("QProcess", "Process operation timed out")});
        });

        m_process->setProgram(program);
        m_process->setArguments(arguments);
        connect(m_process, &QProcess::started, this, &ProgramRun::onStarted);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && !m_started)
                end({ProgramStarter::Outcome::NotStarted, m_process->errorString()});
        });
        connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            end({ProgramStarter::Outcome::Ended, {}, exitCode, status == QProcess::CrashExit});
        });
        // A start that neither succeeds nor fails in time counts as failed.
        m_limit.start(ProgramStarter::StartLimitMs);
        m_process->start();
    }

private:
    void onStarted()
    {
        m_started = true;
        m_clock.start();
        showElapsed();
        if (m_note) {
            placeNote(*m_note, m_parent);
            m_note->show();
        }
        m_ticker.start();
        m_limit.start(m_limitMs);
    }

    void showElapsed()
    {
        if (m_note)
            m_text->setText(QString(m_runningText).arg(m_name).arg(m_clock.elapsed() / 1000));
    }

    void end(const ProgramStarter::Outcome &outcome)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_ticker.stop();
        m_limit.stop();
        disconnect(m_process, nullptr, this, nullptr);
        if (outcome.kind == ProgramStarter::Outcome::StillRunning) {
            // Past the limit the updater goes on by itself; it is never killed from here.
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        } else {
            m_process->deleteLater(); // a start that timed out is stopped with it
        }
        if (m_note) {
            m_note->hide();
            m_note->deleteLater();
        }
        m_discard.reset();
        const ProgramStarter::Done done = std::move(m_done);
        deleteLater();
        done(outcome);
    }

    QProcess *m_process;
    QPointer<QWidget> m_parent;
    QString m_runningText;
    QPointer<QDialog> m_note; // goes with its parent window
    QLabel *m_text = nullptr;
    QString m_name;
    int m_limitMs;
    ProgramStarter::Done m_done;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    QTimer m_limit;
    std::unique_ptr<InputDiscarder> m_discard = std::make_unique<InputDiscarder>();
    bool m_started = false;
    bool m_ended = false;
};

} // namespace

void ProcessStarter::startProgram(const QString &program, const QStringList &arguments, int limitMs, QWidget *parent,
                                  Done done)
{
    new ProgramRun(program, arguments, limitMs, parent, runningText, std::move(done)); // deletes itself at its end
}
