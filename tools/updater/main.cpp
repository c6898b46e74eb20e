// Ethernet_Update: the stand-in updater. Started without arguments by the
// configurator, it performs the update job Ethernet_Update.xml lying beside
// it (in the user's data folder when installed) and ends: exit code 0 when
// every operation succeeded.

#include "UpdaterWindow.h"
#include "common/ProgramFolders.h"
#include "model/Device.h"
#include "ui/Look.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Look::apply(app);

    const ProgramFolders folders = ProgramFolders::of(QCoreApplication::applicationDirPath(), Device::ProgramName);
    const QString jobPath = QDir(folders.data).filePath(QStringLiteral("Ethernet_Update.xml"));
    // Unattended runs must never wait for a person to close a failed update.
    const bool closeAfterFailure = qEnvironmentVariableIntValue("ETHERNET_UPDATE_AUTOCLOSE") == 1;

    UpdaterWindow window(jobPath, closeAfterFailure);
    window.show();
    QTimer::singleShot(0, &window, &UpdaterWindow::run);
    app.exec();
    return window.exitCode();
}
