/*
 * Draws a replay as step lines of the chosen variables over time in microseconds, with a grid,
 * ticks, red marks for disagreements, a dashed cursor and a legend. setReplay stores the timeline
 * and setup pointers, clears the chosen lines and the cursor, and shows the whole log; setShown
 * then picks the lines. Every zoom and pan goes through setRange, which keeps the visible span at
 * least SmallestSpan wide. The wheel zooms about the pointer, a left drag pans, a left click
 * without a drag moves the cursor, and a double click shows everything.
 */
#include "editors/ReplayPlot.h"

#include "language/LanguageTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <climits>
#include <cmath>

namespace {

constexpr int TxtTime = 3433;
constexpr qint64 SmallestSpan = 100; // microseconds

// Tick spacing of 1, 2 or 5 times a power of ten, about `wanted` ticks over `span`.
double tickStep(double span, int wanted)
{
    // Example: a span of 7.3 s with 5 ticks wanted gives raw 1.46 and power 1; 1 is too small, so
    // 2 is chosen. A raw value of 7 passes 5 and gives 10.
    const double raw = span / std::max(wanted, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

QString tickText(double v, double step)
{
    // Example: a step of 0.05 gives ceil(1.30) = 2 decimals; steps of 1 or more give none, and at
    // most 9 are used.
    const int decimals = step >= 1 ? 0 : std::min(9, int(std::ceil(-std::log10(step))));
    return QString::number(v, 'f', decimals);
}

} // namespace

ReplayPlot::ReplayPlot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ReplayPlot"));
    setMinimumSize(320, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
}

QColor ReplayPlot::colourOf(int variable)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                     QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                                     QColor(0x17, 0xbe, 0xcf)};
    // The colours repeat every ten variables, so variable 12 has the same colour as variable 2.
    return colours[size_t(variable) % std::size(colours)];
}

void ReplayPlot::setReplay(const Replay::Timeline *timeline, const Replay::Setup *setup, Replay::ByteOrder order,
                           qint64 endTime, QList<Replay::Disagreement> disagreements)
{
    m_timeline = timeline;
    m_setup = setup;
    m_order = order;
    m_end = endTime;
    m_disagreements = std::move(disagreements);
    m_shown.clear();
    m_cursor = 0;
    showAll();
}

void ReplayPlot::setShown(QList<int> variables)
{
    m_shown = std::move(variables);
    update();
}

void ReplayPlot::setCursorTime(qint64 time)
{
    // The cursor stays within 0..m_end, with a negative end treated as 0; cursorMoved is emitted
    // even when the time is unchanged.
    m_cursor = std::clamp<qint64>(time, 0, std::max<qint64>(m_end, 0));
    update();
    emit cursorMoved(m_cursor);
}

void ReplayPlot::setRange(qint64 from, qint64 to)
{
    // Only `to` moves: a range of 1000..1050 becomes 1000..1100.
    if (to - from < SmallestSpan)
        to = from + SmallestSpan;
    m_from = from;
    m_to = to;
    update();
}

void ReplayPlot::showAll()
{
    // A log shorter than SmallestSpan still gets a range 100 µs wide.
    setRange(0, std::max<qint64>(m_end, SmallestSpan));
}

QRectF ReplayPlot::plotArea(const QRectF &area) const
{
    // Margins: 72 px on the left for value labels, 28 at the top for the legend, 40 at the bottom
    // for the time ticks and label.
    return area.adjusted(72, 28, -12, -40);
}

qint64 ReplayPlot::timeAt(double x) const
{
    const QRectF plot = plotArea(QRectF(rect()));
    // A zero-width plot maps every x to m_from; an x outside the plot gives a time outside the
    // range.
    const double share = plot.width() > 0 ? (x - plot.left()) / plot.width() : 0;
    return m_from + qint64(std::llround(share * double(m_to - m_from)));
}

void ReplayPlot::paintPlot(QPainter &painter, const QRectF &area) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, Qt::white);
    const QRectF plot = plotArea(area);
    const double span = double(m_to - m_from);
    auto xOf = [&](qint64 t) { return plot.left() + double(t - m_from) / span * plot.width(); };

    // The value range of what is visible, with the value each variable holds at the left edge.
    double low = INFINITY;
    double high = -INFINITY;
    auto visibleChanges = [&](int v, auto &&each) {
        if (!m_timeline)
            return;
        const std::vector<int> &changes = m_timeline->changesOf(v);
        // The walk starts at the change in effect at m_from, so the value held at the left edge
        // counts too. lower_bound needs the change list in ascending order, and a negative result
        // starts from the list's beginning.
        const int first = m_timeline->changeAt(v, m_from);
        auto it = first >= 0 ? std::lower_bound(changes.begin(), changes.end(), first) : changes.begin();
        // The walk stops at the first change after m_to.
        for (; it != changes.end() && m_timeline->time(*it) <= m_to; ++it)
            each(*it);
    };
    for (int v : m_shown) {
        visibleChanges(v, [&](int change) {
            const double y = Replay::plotValue(m_timeline->value(change, m_order));
            if (std::isfinite(y)) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        });
    }
    // Still true while low and high hold their starting infinities, which means no finite value
    // was seen; the range then falls back to 0..1.
    if (!(low <= high)) {
        low = 0;
        high = 1;
    }
    // A single value such as 5 becomes 4..6, and with 5% padding on each side it becomes 3.9..6.1.
    if (low == high) {
        low -= 1;
        high += 1;
    }
    const double pad = (high - low) * 0.05;
    low -= pad;
    high += pad;
    auto yOf = [&](double value) { return plot.bottom() - (value - low) / (high - low) * plot.height(); };

    // Axes, grid and ticks.
    const QFontMetricsF metrics(painter.font());
    painter.setPen(QColor(0xe4, 0xe4, 0xe4));
    // Time ticks are in seconds, about one per 90 px; value ticks are about one per 40 px.
    const double xStep = tickStep(span / 1e6, int(plot.width() / 90));
    const double yStep = tickStep(high - low, int(plot.height() / 40));
    // The first tick is the first multiple of the step at or after m_from.
    for (double s = std::ceil(m_from / 1e6 / xStep) * xStep; s <= m_to / 1e6; s += xStep) {
        const double x = xOf(qint64(std::llround(s * 1e6)));
        painter.setPen(QColor(0xe4, 0xe4, 0xe4));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(Qt::black);
        const QString text = tickText(s, xStep);
        painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, plot.bottom() + metrics.height()), text);
    }
    for (double v = std::ceil(low / yStep) * yStep; v <= high; v += yStep) {
        const double y = yOf(v);
        painter.setPen(QColor(0xe4, 0xe4, 0xe4));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        // Values within half a step of zero print as 0, so rounding error from the repeated adding
        // does not show as a tiny or negative zero.
        const QString text = tickText(std::abs(v) < yStep / 2 ? 0 : v, yStep);
        painter.drawText(QPointF(plot.left() - 6 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2 - 1), text);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    // Without m_texts, the time axis has no label.
    if (m_texts) {
        const QString label = m_texts->text(TxtTime);
        painter.drawText(QPointF(plot.center().x() - metrics.horizontalAdvance(label) / 2, area.bottom() - 4), label);
    }

    // The steps, one line per variable; changes that fall on one pixel column
    // become one vertical stroke from their lowest to their highest value.
    painter.setClipRect(plot.adjusted(0, -1, 0, 1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int v : m_shown) {
        QPainterPath path;
        bool open = false;
        double lastY = NAN;
        int column = INT_MIN;
        visibleChanges(v, [&](int change) {
            const double value = Replay::plotValue(m_timeline->value(change, m_order));
            // The first change can lie before m_from, so its x is clamped to the left edge.
            const double x = std::max(xOf(m_timeline->time(change)), plot.left());
            // A non-finite value ends the current piece at the previous level, and the next finite
            // value starts a new piece with moveTo.
            if (!std::isfinite(value)) {
                if (open)
                    path.lineTo(x, lastY);
                open = false;
                return;
            }
            const double y = yOf(value);
            // Example: changes at x 100.2 and 100.7 both fall in column 100 and join as one
            // vertical stroke; a change at 101.3 draws the flat step and then the rise.
            const int c = int(std::floor(x));
            if (!open) {
                path.moveTo(x, y);
                open = true;
            } else if (c == column) {
                path.lineTo(x, y); // within one column: a short vertical stroke
            } else {
                path.lineTo(x, lastY);
                path.lineTo(x, y);
            }
            column = c;
            lastY = y;
        });
        if (open)
            path.lineTo(std::min(xOf(m_end), plot.right()), lastY); // the last value holds to the log's end
        painter.setPen(QPen(colourOf(v), 1.5));
        painter.drawPath(path);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipping(false);

    // Disagreements with the database: a mark under the axis at their time.
    painter.setPen(Qt::NoPen);
    for (const Replay::Disagreement &d : m_disagreements) {
        // A mark is drawn only for a shown variable whose disagreement lies inside the visible
        // range.
        if (!m_shown.contains(d.variable) || d.time < m_from || d.time > m_to)
            continue;
        const double x = xOf(d.time);
        painter.setBrush(QColor(0xd0, 0x10, 0x10));
        const QPointF mark[] = {{x, plot.bottom() - 1}, {x - 5, plot.bottom() - 10}, {x + 5, plot.bottom() - 10}};
        painter.drawPolygon(mark, 3);
    }

    // The cursor.
    if (m_cursor >= m_from && m_cursor <= m_to) {
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DashLine));
        const double x = xOf(m_cursor);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    // The legend above the plot.
    double x = plot.left();
    for (int v : m_shown) {
        if (!m_setup)
            break;
        // Names are cut at 180 px, and the legend stops at the first entry that would pass the
        // plot's right edge.
        const QString name = metrics.elidedText(m_setup->variables[v].name, Qt::ElideRight, 180);
        const double width = 16 + metrics.horizontalAdvance(name) + 14;
        if (x + width > plot.right())
            break;
        painter.fillRect(QRectF(x, area.top() + 8, 10, 10), colourOf(v));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 14, area.top() + 8 + metrics.ascent() - 1), name);
        x += width;
    }
    painter.restore();
}

void ReplayPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPlot(painter, QRectF(rect()));
}

void ReplayPlot::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120; a purely horizontal wheel is passed on to QWidget.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return QWidget::wheelEvent(event);
    const qint64 at = timeAt(event->position().x());
    // Example: one notch forward gives factor 0.8, so 0..10000 with the pointer at 5000 becomes
    // 1000..9000 and the time under the pointer stays put; a notch back gives 1.25 and zooms out.
    const double factor = std::pow(0.8, notches);
    setRange(at - qint64(double(at - m_from) * factor), at + qint64(double(m_to - at) * factor));
    event->accept();
}

void ReplayPlot::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A set m_pressAt marks an active left press; the range at the press is kept so that panning
    // is measured from it.
    m_pressAt = event->position();
    m_pressFrom = m_from;
    m_pressTo = m_to;
    m_dragged = false;
}

void ReplayPlot::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return QWidget::mouseMoveEvent(event);
    const double dx = event->position().x() - m_pressAt->x();
    // Beyond 3 px the press counts as a drag until release, so a slightly shaky click still places
    // the cursor.
    if (std::abs(dx) > 3)
        m_dragged = true;
    if (!m_dragged)
        return;
    const QRectF plot = plotArea(QRectF(rect()));
    // The shift is taken from the range at the press, so the pan tracks the pointer without adding
    // up error. Example: 500 px wide, span 10000, dx 50 gives a shift of −1000, so dragging right
    // shows earlier times.
    const qint64 shift = qint64(-dx / std::max(plot.width(), 1.0) * double(m_pressTo - m_pressFrom));
    setRange(m_pressFrom + shift, m_pressTo + shift);
}

void ReplayPlot::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    // Only a press without a drag moves the cursor; either way the press ends here.
    if (!m_dragged)
        setCursorTime(timeAt(event->position().x()));
    m_pressAt.reset();
}

void ReplayPlot::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showAll();
}
