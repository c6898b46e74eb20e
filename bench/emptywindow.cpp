// The floor of the start-up benchmark: a program that shows one empty Qt
// window and quits as soon as it is up, exactly as Marquetor does when
// MARQUETOR_QUIT_WHEN_SHOWN is set.

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(694, 484);
    window.show();
    QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
