#pragma once
// The stand-in updater's window: reads Ethernet_Update.xml, shows the job,
// runs it and says how it ended. The process exit code follows the outcome.

#include "update/UpdaterEngine.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class UpdaterWindow : public QWidget
{
    Q_OBJECT
public:
    // Exit codes of the program.
    enum ExitCode { Success = 0, JobError = 1, DeviceError = 2, Cancelled = 3 };

    UpdaterWindow(QString jobPath, bool closeAfterFailure, QWidget *parent = nullptr);

    // Reads the job and starts the update; the window reports any failure.
    void run();
    int exitCode() const { return m_exitCode; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showJob(const UpdaterJob &job);
    void succeed();
    void failWith(ExitCode code, const QString &text);
    void closeSoon();

    QString m_jobPath;
    bool m_closeAfterFailure = false;
    int m_exitCode = Cancelled;
    UpdaterEngine m_engine;
    QLabel *m_device = nullptr;
    QTreeWidget *m_operations = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_close = nullptr;
};
