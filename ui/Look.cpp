#include "ui/Look.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace Look {

void apply(QApplication &app)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    app.setFont(font);

    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, Background);
    palette.setColor(QPalette::Button, Background.darker(104));
    app.setPalette(palette);

    app.setStyleSheet(QStringLiteral(
        "QPushButton { padding: 3px 10px; border: 1px solid #a8a596; border-radius: 3px;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e9e6d6); }"
        "QPushButton:hover { border-color: #ff8000; }"
        "QPushButton:pressed { background: rgb(255, 128, 0); color: white; }"
        "QPushButton:disabled { color: #9a978a; }"
        "QPushButton:focus { border-color: #d06a00; }"
        "QToolButton { border: 1px solid transparent; border-radius: 4px; background: transparent; }"
        "QToolButton:hover { border-color: #c9c5b2; background: #efece0; }"
        "QToolButton:pressed { background: rgb(255, 128, 0); }"));
}

void fixSize(QWidget &window, int width, int height)
{
    window.setFixedSize(width, height);
}

void centre(QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(available.center());
    window.move(frame.topLeft());
}

} // namespace Look
