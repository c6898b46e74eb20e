// The floor of the start-up benchmark: a program that shows one empty Qt
// window and quits as soon as it is up, exactly as Marquetor does when
// MARQUETOR_QUIT_WHEN_SHOWN is set. With the argument "label" the window holds
// one line of text, so the floor includes loading the system's fonts.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(694, 484);
    if (app.arguments().contains(QStringLiteral("label")))
        new QLabel(QStringLiteral("Begin"), &window);
    window.show();
    QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
