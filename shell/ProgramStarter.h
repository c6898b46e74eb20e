#pragma once
// Starting the updater and waiting for it. The wait keeps the windows painted,
// with a small note saying what runs and for how long; what the user types or
// clicks meanwhile is dropped, never delivered once the wait is over.

#include <QString>
#include <QStringList>

class QWidget;

class ProgramStarter
{
public:
    static constexpr int WaitLimitMs = 150'000;

    struct Outcome
    {
        enum Kind { Ended, StillRunning, NotStarted };
        Kind kind = NotStarted;
        QString error; // why it could not start
        int exitCode = 0;     // Ended: the program's exit code
        bool crashed = false; // Ended: it did not end by itself
    };

    virtual ~ProgramStarter() = default;
    // Starts `program` without a shell and waits for its end, at most `limitMs`.
    virtual Outcome startProgram(const QString &program, const QStringList &arguments, int limitMs,
                                  QWidget *parent) = 0;
};

class ProcessStarter : public ProgramStarter
{
public:
    Outcome startProgram(const QString &program, const QStringList &arguments, int limitMs, QWidget *parent) override;
};
