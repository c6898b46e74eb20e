/*
 * Turns a data map and its issues into one Use per array position, then draws those uses as a grid
 * of coloured cells. usesOf links the two: each touched position gets a Use from which of its
 * three lists are non-empty, and overlap issues then override it with Conflict. paintMap draws the
 * cells, and optional frames, into any rectangle, while cellRect and positionAt convert between
 * positions and geometry in both directions. paintFigure wraps paintMap with a title, axis numbers
 * and a legend, all laid out in cell units that figureSize and figureMapArea compute in the same
 * band order.
 */
#include "datamap/MapPicture.h"

#include "compiler/ImageCompiler.h"
#include "language/LanguageTable.h"

#include <QPainter>

namespace MapPicture {

// The grid must hold exactly the whole data array, so Columns and Rows can only change together
// with it.
static_assert(Columns * Rows == Image::DataArraySize);

std::vector<Use> usesOf(const DataMap::Map &map, const QList<DataMap::Issue> &issues)
{
    std::vector<Use> uses(size_t(Image::DataArraySize), Use::Unused);
    // touched and uses run in parallel, one entry per touched position, so index i names the same
    // position in both.
    for (size_t i = 0; i < map.touched.size(); ++i) {
        const DataMap::PositionUse &u = map.uses[i];
        // Writers count 1, readers 2 and variables 4: a position written by a receive frame and
        // covered by a variable gives 1|4 = 5, which ByBits turns into WrittenVariable. The table
        // follows this bit numbering, not the order of the Use enum.
        const int bits = (u.writers.isEmpty() ? 0 : 1) | (u.readers.isEmpty() ? 0 : 2) | (u.variables.isEmpty() ? 0 : 4);
        static constexpr Use ByBits[] = {Use::Unused,   Use::Written,         Use::Read,         Use::WrittenRead,
                                         Use::Variable, Use::WrittenVariable, Use::ReadVariable, Use::All};
        uses[size_t(map.touched[i])] = ByBits[bits];
    }
    // Overlaps are applied after every position has its Use, so Conflict wins over any
    // combination; other kinds, past-end variables included, leave the picture as it is.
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
    // Reached only for a value outside the enum.
    return Qt::white;
}

int textOf(Use use)
{
    // The legend texts are consecutive language entries in Use order, so a new Use needs its text
    // at the next index.
    return 3215 + int(use);
}

QRectF cellRect(const QRectF &area, int position)
{
    const qreal w = area.width() / Columns;
    const qreal h = area.height() / Rows;
    // Cells tile the area exactly: position 123 lies in column 123 % 50 = 23 and row 123 / 50 = 2.
    return QRectF(area.left() + (position % Columns) * w, area.top() + (position / Columns) * h, w, h);
}

int positionAt(const QRectF &area, QPointF point)
{
    // The isEmpty test keeps the divisions below from dividing by a zero width or height.
    if (!area.contains(point) || area.isEmpty())
        return -1;
    // qBound keeps a point on the right or bottom edge from giving column 50 or row 40: at x =
    // right, width * 50 / width = 50, clamped to 49.
    const int column = qBound(0, int((point.x() - area.left()) * Columns / area.width()), Columns - 1);
    const int row = qBound(0, int((point.y() - area.top()) * Rows / area.height()), Rows - 1);
    return row * Columns + column;
}

void paintMap(QPainter &painter, const QRectF &area, const std::vector<Use> &uses, const QList<int> &marked)
{
    painter.save();
    // A pen width of 0 is cosmetic, so the grid lines stay one pixel wide at any scale.
    painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0));
    for (int p = 0; p < int(uses.size()) && p < Columns * Rows; ++p) {
        painter.setBrush(colourOf(uses[size_t(p)]));
        painter.drawRect(cellRect(area, p));
    }
    painter.setBrush(Qt::NoBrush);
    // The frame grows with the cell, a sixth of a cell width, but is never thinner than 1.5.
    painter.setPen(QPen(Qt::black, qMax<qreal>(1.5, area.width() / Columns / 6)));
    for (int p : marked) {
        if (p >= 0 && p < int(uses.size()))
            painter.drawRect(cellRect(area, p).adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

namespace {

// The figure's bands, in cells.
constexpr qreal TitleBand = 2.2;
// 1950 is the largest row start, 39 * 50.
constexpr qreal NumberColumn = 2.8; // "1950" at the numbers' size
constexpr qreal NumberBand = 1.3;
constexpr qreal LegendGap = 0.9;
constexpr qreal LegendLine = 1.4;
constexpr int LegendColumns = 3;
constexpr qreal Margin = 0.5;

QFont fontOf(qreal pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(qMax(1, qRound(pixels)));
    font.setBold(bold);
    return font;
}

int legendRows()
{
    // Rounds up: 9 uses in 3 columns give (9 + 2) / 3 = 3 legend rows.
    return (UseCount + LegendColumns - 1) / LegendColumns;
}

} // namespace

QSizeF figureSize(qreal cell, bool withTitle)
{
    const qreal width = NumberColumn + Columns + Margin;
    // In cells, a titled figure is 2.8 + 50 + 0.5 = 53.3 wide and 2.2 + 1.3 + 40 + 0.9 + 3 * 1.4 +
    // 0.5 = 49.1 high.
    const qreal height = (withTitle ? TitleBand : 0) + NumberBand + Rows + LegendGap + legendRows() * LegendLine + Margin;
    return QSizeF(width * cell, height * cell);
}

QRectF figureMapArea(QPointF origin, qreal cell, bool withTitle)
{
    // Must stack the bands as figureSize does, or the drawn cells and positionAt on the figure
    // would not line up.
    const qreal top = (withTitle ? TitleBand : 0) + NumberBand;
    return QRectF(origin.x() + NumberColumn * cell, origin.y() + top * cell, Columns * cell, Rows * cell);
}

void paintFigure(QPainter &painter, QPointF origin, qreal cell, const std::vector<Use> &uses, const QString &title,
                 const LanguageTable &texts)
{
    painter.save();
    // An empty title drops the title band both here and in the area, so the two always agree.
    const QRectF area = figureMapArea(origin, cell, !title.isEmpty());
    const qreal left = area.left();
    if (!title.isEmpty()) {
        painter.setFont(fontOf(cell * 1.1, true));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(origin.x() + Margin * cell, origin.y(), figureSize(cell, true).width(), TitleBand * cell),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
    }

    // Column numbers every ten cells, the first position of every row beside it.
    painter.setFont(fontOf(cell * 0.7));
    painter.setPen(QColor(0x40, 0x40, 0x40));
    // Column labels at 0, 10, 20, 30 and 40, each left-aligned in a box four cells wide above its
    // column.
    for (int c = 0; c < Columns; c += 10) {
        painter.drawText(QRectF(left + c * cell, area.top() - NumberBand * cell, cell * 4, NumberBand * cell),
                         Qt::AlignLeft | Qt::AlignBottom, QString::number(c));
    }
    for (int r = 0; r < Rows; ++r) {
        // Each row is labelled with its first position, r * 50, right-aligned with a gap of 0.3
        // cell before the grid.
        painter.drawText(QRectF(origin.x(), area.top() + r * cell, (NumberColumn - 0.3) * cell, cell),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(r * Columns));
    }
    paintMap(painter, area, uses);
    const qreal y = area.bottom() + LegendGap * cell;

    const qreal columnWidth = area.width() / LegendColumns;
    const qreal swatch = cell * 0.9;
    painter.setFont(fontOf(cell * 0.75));
    // Entries fill the legend across, then down: entry u sits in column u % 3 and row u / 3, so
    // Conflict (8) ends at column 2, row 2.
    for (int u = 0; u < UseCount; ++u) {
        const QPointF at(left + (u % LegendColumns) * columnWidth, y + (u / LegendColumns) * LegendLine * cell);
        const QRectF box(at, QSizeF(swatch, swatch));
        painter.setPen(QColor(0x70, 0x70, 0x70));
        painter.setBrush(colourOf(Use(u)));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.right() + cell * 0.5, at.y() - cell * 0.2, columnWidth - swatch - cell, swatch + cell * 0.4),
                         Qt::AlignLeft | Qt::AlignVCenter, texts.text(textOf(Use(u))));
    }
    painter.restore();
}

} // namespace MapPicture
