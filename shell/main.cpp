// Marquetor: the configurator of the GWX4410 gateway.
//
// Data flows one way through the program: each editor window loads its XML
// file from the open configuration, lets the user edit it, checks it and
// writes it whole; the compiler reads the four files and writes the two
// images; the update window names the images in the job for the updater.

#include "model/Device.h"
#include "shell/MainWindow.h"
#include "ui/Look.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marquetor"));
    // The desktop entry of the installed program, so a desktop shows its icon.
    QApplication::setDesktopFileName(QStringLiteral("com.zelvan.Marquetor"));
    Look::apply(app);

    // The windows live until the process ends: taking them apart one by one
    // after the settings are written would only delay the exit.
    auto *window = new MainWindow(ProgramFolders::of(QCoreApplication::applicationDirPath(), Device::ProgramName));
    window->show();

    // For start-up benchmarks: quit as soon as the first frame is up.
    if (qEnvironmentVariableIsSet("MARQUETOR_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, window, [window] { window->close(); });
    return app.exec();
}
