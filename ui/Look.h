#pragma once
// The look shared by every window: the cream background, Verdana 8 pt (or the
// nearest sans-serif), and buttons that turn orange while pressed.

#include <QColor>

class QApplication;
class QWidget;

namespace Look {

inline const QColor Background(248, 247, 237);
inline const QColor Pressed(255, 128, 0);
inline const QColor TitleGrey(128, 128, 128);

// Applies the style, palette and font to the whole application.
void apply(QApplication &app);

// Sets the colour of a label's text.
void setTextColour(QWidget &widget, const QColor &colour);

// Fixes a window's client size and centres it on its screen.
void fixSize(QWidget &window, int width, int height);
void centre(QWidget &window);

} // namespace Look
