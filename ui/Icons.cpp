/*
 * Paints each icon with a QPainter into a transparent pixmap sized for the requested size times
 * the application's device pixel ratio. Every drawing works in a fixed square of Size units, which
 * draw scales to the target. Most icons are white shapes outlined in Ink with accents in
 * Look::Pressed; the application icon is a Pressed tile with white marks.
 */
#include "ui/Icons.h"

#include "ui/Look.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QGuiApplication>
#include <QtMath>

#include <functional>

namespace {

// The square, in drawing units, that every icon's coordinates are written in.
constexpr int Size = 64;
const QColor Ink(92, 88, 74);

// Drawn once, at the size and pixel density they are shown at.
QIcon draw(const std::function<void(QPainter &)> &paint, int size)
{
    // Falls back to a ratio of 1 when no application object exists.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps drawing units to device pixels; size 32 at ratio 2 makes a 64-pixel pixmap and a scale
    // of 1.
    p.scale(size * ratio / Size, size * ratio / Size);
    paint(p);
    p.end();
    // Tells Qt the pixmap's pixels are dense, so it shows at `size` device-independent pixels.
    pixmap.setDevicePixelRatio(ratio);
    return QIcon(pixmap);
}

} // namespace

namespace Icons {

QIcon information(int size)
{
    return draw([](QPainter &p) {
        p.setPen(QPen(Ink, 4));
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QRectF(6, 6, 52, 52));
        p.setPen(Qt::NoPen);
        p.setBrush(Look::Pressed);
        p.drawEllipse(QRectF(28, 15, 8, 8));
        p.drawRoundedRect(QRectF(28, 27, 8, 22), 2, 2);
    }, size);
}

QIcon options(int size)
{
    return draw([](QPainter &p) {
        QPainterPath gear;
        const QPointF c(32, 32);
        const int teeth = 8;
        // Sixteen arcs of pi/8 each, alternating between radius 27 and radius 20, trace eight
        // teeth and the gaps between them.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i * M_PI) / teeth;
            const double a1 = ((i + 1) * M_PI) / teeth;
            const double r = (i % 2 == 0) ? 27 : 20;
            const QPointF p0 = c + QPointF(r * qCos(a0), r * qSin(a0));
            const QPointF p1 = c + QPointF(r * qCos(a1), r * qSin(a1));
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        // With the odd-even fill rule this circle cuts a hole through the gear body.
        gear.addEllipse(c, 8, 8);
        gear.setFillRule(Qt::OddEvenFill);
        p.setPen(QPen(Ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(gear);
        p.setPen(Qt::NoPen);
        p.setBrush(Look::Pressed);
        // A small Pressed dot is drawn inside the hole.
        p.drawEllipse(c, 4, 4);
    }, size);
}

QIcon close(int size)
{
    return draw([](QPainter &p) {
        p.setPen(QPen(Ink, 4));
        p.setBrush(QColor(255, 255, 255));
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 8, 8);
        p.setPen(QPen(Look::Pressed, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(21, 21), QPointF(43, 43));
        p.drawLine(QPointF(43, 21), QPointF(21, 43));
    }, size);
}

QIcon application(int size)
{
    return draw([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Look::Pressed);
        p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 24), QPointF(48, 24));
        p.drawLine(QPointF(16, 40), QPointF(48, 40));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(22, 24), 5, 5);
        p.drawEllipse(QPointF(42, 40), 5, 5);
    }, size);
}

} // namespace Icons
