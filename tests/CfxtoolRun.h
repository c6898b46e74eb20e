#pragma once
// cfxtool run as a whole process, for the tests of its subcommands.

#include <QProcess>
#include <QStringList>

struct CfxtoolRun
{
    int exitCode = -1; // -1 when it crashed or did not end
    QByteArray out;
    QByteArray err;
};

// A run that does not end within `milliseconds` is killed and reported with exit code -1.
inline CfxtoolRun cfxtool(const QStringList &args, int milliseconds = 60000,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(CFX_RUNTIME_DIR "/cfxtool"), args);
    CfxtoolRun r;
    if (!p.waitForFinished(milliseconds)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
