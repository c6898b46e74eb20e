#pragma once
// gwsim run as a process for the tests: on a free loopback port, its memory in
// a file of the test's folder, its log kept.

#include "LoopbackPort.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QUdpSocket>

#include <unistd.h>

// gwsim on a free loopback port, its memory in a file of the test's folder.
class Gwsim
{
public:
    // `unprivileged`: as root, the simulator runs as nobody, so that file rights hold for it.
    bool start(const QString &memoryPath, bool unprivileged = false)
    {
        m_memory = memoryPath;
        m_port = freePort();
        if (unprivileged && ::geteuid() == 0) {
            m_process.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            });
        }
        m_process.start(QStringLiteral(CFX_RUNTIME_DIR "/gwsim"), {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--memory"), m_memory});
        while (m_process.waitForReadyRead(30000)) {
            m_output += m_process.readAllStandardOutput();
            if (m_output.contains("listening on"))
                return true;
        }
        return false;
    }
    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }
    // What it printed so far: one line per datagram served.
    QByteArray log()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    QString device() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // SIGTERM; true when it ended by itself with code 0.
    bool stop()
    {
        m_process.terminate();
        const bool ended = m_process.waitForFinished(30000);
        m_output += m_process.readAllStandardOutput();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // Stops it (it saves what it holds) and returns its memory.
    QByteArray stopAndRead()
    {
        m_process.terminate();
        m_process.waitForFinished(30000);
        m_output += m_process.readAllStandardOutput();
        return readFile(m_memory);
    }
    // Requests served so far. A datagram of the test's own, sent now, is
    // served after anything already on its way, so the count is final once it
    // shows; -1 when it never does.
    int servedBeforeNow()
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            return -1;
        const QByteArray mark = QStringLiteral("127.0.0.1:%1 dropped").arg(probe.localPort()).toUtf8();
        probe.writeDatagram("probe", QHostAddress::LocalHost, m_port);
        const QDeadlineTimer deadline(30000);
        m_output += m_process.readAllStandardOutput();
        while (!m_output.contains(mark)) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return -1;
            m_output += m_process.readAllStandardOutput();
        }
        return int(m_output.left(m_output.indexOf(mark)).count('\n')) - 1; // less the start-up line
    }
    ~Gwsim()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    QString m_memory;
    quint16 m_port = 0;
    QByteArray m_output;
};

