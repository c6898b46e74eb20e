/*
 * Installs a Fusion-based proxy style that paints pressed, enabled command and tool buttons as
 * orange rounded panels and gives pressed push buttons white label text. apply must run on the
 * application before its windows are shown: it sets that style, then the font, then a palette
 * taken from the new style with the program's colours, and the wheel guard. The rest are small
 * per-widget helpers for text colour, fixed size and centring on a screen.
 */
#include "ui/Look.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// Fusion, with buttons that turn orange while pressed. A style rather than a
// style sheet: a sheet makes every widget of every window slower to polish.
class CfxStyle : public QProxyStyle
{
public:
    CfxStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Only the panels of command and tool buttons are drawn here, and only while sunken and
        // enabled; every other primitive goes to Fusion.
        const bool button = element == PE_PanelButtonCommand || element == PE_PanelButtonTool;
        if (button && (option->state & State_Sunken) && (option->state & State_Enabled)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Look::Pressed.darker(120));
            painter->setBrush(Look::Pressed);
            // The half-pixel inset puts the one-pixel antialiased outline on pixel centres inside
            // the button rect.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // The label is drawn from a copy of the option with white button text, leaving the
        // caller's option unchanged.
        if (element == CE_PushButtonLabel && (option->state & State_Sunken)) {
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
                QStyleOptionButton pressed = *button;
                pressed.palette.setColor(QPalette::ButtonText, Qt::white);
                QProxyStyle::drawControl(element, &pressed, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

namespace Look {

void apply(QApplication &app)
{
    app.setStyle(new CfxStyle);

    // Naming only installed families spares a fall-back search for every text.
    const QString verdana = QStringLiteral("Verdana");
    QFont font(verdana);
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    // Falls back to other sans-serif families by name when Verdana is not installed.
    if (!QFontDatabase::hasFamily(verdana))
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    app.setFont(font);

    // Taken from the style set above, so the program's colours are layered over Fusion's own
    // palette.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, Background);
    palette.setColor(QPalette::Button, Background.darker(104));
    palette.setColor(QPalette::Highlight, Pressed.darker(110));
    app.setPalette(palette);
    Widgets::guardWheel(app);
}

void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

void fixSize(QWidget &window, int width, int height)
{
    window.setFixedSize(width, height);
}

void centre(QWidget &window)
{
    // A window with no screen is left where it is.
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    // Uses the frame geometry, so the whole window, title bar included, is centred in the screen's
    // available area.
    frame.moveCenter(available.center());
    window.move(frame.topLeft());
}

} // namespace Look
