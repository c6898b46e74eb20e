#include "datamap/MapPicture.h"

#include "compiler/ImageCompiler.h"

#include <QPainter>

namespace MapPicture {

static_assert(Columns * Rows == Image::DataArraySize);

std::vector<Use> usesOf(const DataMap::Map &map, const QList<DataMap::Issue> &issues)
{
    std::vector<Use> uses(map.positions.size(), Use::Unused);
    for (size_t p = 0; p < map.positions.size(); ++p) {
        const DataMap::PositionUse &u = map.positions[p];
        const int bits = (u.writers.isEmpty() ? 0 : 1) | (u.readers.isEmpty() ? 0 : 2) | (u.variables.isEmpty() ? 0 : 4);
        static constexpr Use ByBits[] = {Use::Unused,   Use::Written,         Use::Read,         Use::WrittenRead,
                                         Use::Variable, Use::WrittenVariable, Use::ReadVariable, Use::All};
        uses[p] = ByBits[bits];
    }
    for (const DataMap::Issue &issue : issues) {
        if (issue.kind != DataMap::Kind::ReceiveOverlap && issue.kind != DataMap::Kind::VariableOverlap)
            continue;
        for (int p : issue.positions) {
            if (p >= 0 && size_t(p) < uses.size())
                uses[size_t(p)] = Use::Conflict;
        }
    }
    return uses;
}

QColor colourOf(Use use)
{
    switch (use) {
    case Use::Unused: return QColor(0xF2, 0xF2, 0xF2);
    case Use::Written: return QColor(0x4C, 0x9A, 0xE0);        // blue
    case Use::Read: return QColor(0xF2, 0xB1, 0x3C);           // amber
    case Use::Variable: return QColor(0x5C, 0xB8, 0x5C);       // green
    case Use::WrittenRead: return QColor(0x8E, 0x6C, 0xD0);    // violet
    case Use::WrittenVariable: return QColor(0x2C, 0xB5, 0xB0); // teal
    case Use::ReadVariable: return QColor(0xB5, 0xC9, 0x3A);   // olive
    case Use::All: return QColor(0x33, 0x4E, 0x8C);            // navy
    case Use::Conflict: return QColor(0xE0, 0x30, 0x30);       // red
    }
    return Qt::white;
}

int textOf(Use use)
{
    return 3215 + int(use);
}

QRectF cellRect(const QRectF &area, int position)
{
    const qreal w = area.width() / Columns;
    const qreal h = area.height() / Rows;
    return QRectF(area.left() + (position % Columns) * w, area.top() + (position / Columns) * h, w, h);
}

int positionAt(const QRectF &area, QPointF point)
{
    if (!area.contains(point) || area.isEmpty())
        return -1;
    const int column = qBound(0, int((point.x() - area.left()) * Columns / area.width()), Columns - 1);
    const int row = qBound(0, int((point.y() - area.top()) * Rows / area.height()), Rows - 1);
    return row * Columns + column;
}

void paintMap(QPainter &painter, const QRectF &area, const std::vector<Use> &uses, const QList<int> &marked)
{
    painter.save();
    painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0));
    for (int p = 0; p < int(uses.size()) && p < Columns * Rows; ++p) {
        painter.setBrush(colourOf(uses[size_t(p)]));
        painter.drawRect(cellRect(area, p));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, qMax<qreal>(1.5, area.width() / Columns / 6)));
    for (int p : marked) {
        if (p >= 0 && p < int(uses.size()))
            painter.drawRect(cellRect(area, p).adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

} // namespace MapPicture
