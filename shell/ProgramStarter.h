#pragma once
// Starting the updater and waiting for it. The wait keeps the windows painted,
// with a small note saying what runs and for how long; what the user types or
// clicks meanwhile is dropped, never delivered once the wait is over.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class ProgramStarter
{
public:
    static constexpr int WaitLimitMs = 150'000;
    static constexpr int StartLimitMs = 10'000;

    struct Outcome
    {
        enum Kind { Ended, StillRunning, NotStarted };
        Kind kind = NotStarted;
        QString error; // why it could not start
        int exitCode = 0;     // Ended: the program's exit code
        bool crashed = false; // Ended: it did not end by itself
    };
    using Done = std::function<void(const Outcome &)>;

    virtual ~ProgramStarter() = default;

    // The note's text: "%1" the program, "%2" the seconds it has run.
    QString runningText = QStringLiteral("%1 is running (%2 s)");

    // Starts `program` without a shell and returns; `done` gets the outcome
    // when it ends, when `limitMs` have passed, or when it cannot start.
    virtual void startProgram(const QString &program, const QStringList &arguments, int limitMs, QWidget *parent,
                              Done done) = 0;
};

class ProcessStarter : public ProgramStarter
{
public:
    void startProgram(const QString &program, const QStringList &arguments, int limitMs, QWidget *parent,
                      Done done) override;
};
