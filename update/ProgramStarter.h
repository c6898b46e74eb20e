#pragma once
// Starting the updater and waiting for it. The wait takes no user input but
// keeps the windows painted, with a small note saying what runs and for how long.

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
    };

    virtual ~ProgramStarter() = default;
    // Starts `program` without a shell and waits for its end, at most `limitMs`.
    virtual Outcome Start_Program(const QString &program, const QStringList &arguments, int limitMs,
                                  QWidget *parent) = 0;
};

class ProcessStarter : public ProgramStarter
{
public:
    Outcome Start_Program(const QString &program, const QStringList &arguments, int limitMs, QWidget *parent) override;
};
