// Ethernet_Update: the stand-in updater. Started without arguments by the
// configurator, it performs the update job Ethernet_Update.xml lying beside
// it and ends: exit code 0 when every operation succeeded.

#include "UpdaterWindow.h"
#include "ui/Look.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Look::apply(app);

    const QString jobPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ethernet_Update.xml"));
    // Unattended runs must never wait for a person to close a failed update.
    const bool closeAfterFailure = qEnvironmentVariableIntValue("ETHERNET_UPDATE_AUTOCLOSE") == 1;

    UpdaterWindow window(jobPath, closeAfterFailure);
    window.show();
    QTimer::singleShot(0, &window, &UpdaterWindow::run);
    app.exec();
    return window.exitCode();
}
