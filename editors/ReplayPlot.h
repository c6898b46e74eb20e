#pragma once
// The replay's plot: the ticked variables' values over time as steps (a value
// holds until its next change), a time axis in seconds from the log's start,
// a cursor, and marks where a variable disagrees with the database. The wheel
// zooms around the pointer, a drag pans, a click places the cursor, a double
// click shows the whole log. paintPlot draws the same picture into any painter
// (the widget, a PNG or an SVG).

#include "replay/Replay.h"

#include <QColor>
#include <QList>
#include <QWidget>

class LanguageTable;

class ReplayPlot : public QWidget
{
    Q_OBJECT
public:
    explicit ReplayPlot(QWidget *parent = nullptr);

    // The replay to show; nothing (null timeline) clears the plot. The pointers must outlive the plot's use of them.
    void setReplay(const Replay::Timeline *timeline, const Replay::Setup *setup, Replay::ByteOrder order, qint64 endTime,
                   QList<Replay::Disagreement> disagreements);
    void setShown(QList<int> variables);
    const QList<int> &shown() const { return m_shown; }
    void setCursorTime(qint64 time);
    qint64 cursorTime() const { return m_cursor; }
    // The visible time range, microseconds from the log's start.
    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    void setRange(qint64 from, qint64 to);
    void showAll();
    void setTexts(const LanguageTable *texts) { m_texts = texts; update(); }

    static QColor colourOf(int variable);
    void paintPlot(QPainter &painter, const QRectF &area) const;

signals:
    void cursorMoved(qint64 time);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRectF plotArea(const QRectF &area) const;
    qint64 timeAt(double x) const;

    const Replay::Timeline *m_timeline = nullptr;
    const Replay::Setup *m_setup = nullptr;
    const LanguageTable *m_texts = nullptr;
    Replay::ByteOrder m_order = Replay::ByteOrder::Little;
    QList<Replay::Disagreement> m_disagreements;
    QList<int> m_shown;
    qint64 m_end = 0;
    qint64 m_from = 0;
    qint64 m_to = 1000000;
    qint64 m_cursor = 0;
    // A drag in progress: where it began and the range then.
    std::optional<QPointF> m_pressAt;
    qint64 m_pressFrom = 0;
    qint64 m_pressTo = 0;
    bool m_dragged = false;
};
