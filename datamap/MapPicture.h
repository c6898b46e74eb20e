#pragma once
// The picture of the data array: one cell per position, 50 to a row, coloured
// by who uses it. The map window shows it, exports it as PNG and SVG, and the
// report prints it; all draw through paintMap.

#include "datamap/DataMap.h"

#include <QColor>
#include <QRectF>
#include <vector>

class LanguageTable;
class QPainter;

namespace MapPicture {

inline constexpr int Columns = 50;
inline constexpr int Rows = 40;

// Use of a position. Conflict: two receive frame bytes write it, or two variables share it.
enum class Use { Unused, Written, Read, Variable, WrittenRead, WrittenVariable, ReadVariable, All, Conflict };
inline constexpr int UseCount = int(Use::Conflict) + 1;

std::vector<Use> usesOf(const DataMap::Map &map, const QList<DataMap::Issue> &issues);
QColor colourOf(Use use);
int textOf(Use use); // language index of its legend entry

// The cell of position `p` and the position under a point; -1 outside.
QRectF cellRect(const QRectF &area, int position);
int positionAt(const QRectF &area, QPointF point);

// Draws the cells into `area`; `marked` positions get a dark frame.
void paintMap(QPainter &painter, const QRectF &area, const std::vector<Use> &uses, const QList<int> &marked = {});

// The picture as a figure that stands on its own: the title above (none when
// empty), position numbers along the top and left, the legend below. `cell`
// is the side of one cell in the painter's units.
QSizeF figureSize(qreal cell, bool withTitle);
// Where the cells of the figure drawn at `origin` lie.
QRectF figureMapArea(QPointF origin, qreal cell, bool withTitle);
void paintFigure(QPainter &painter, QPointF origin, qreal cell, const std::vector<Use> &uses, const QString &title,
                 const LanguageTable &texts);

} // namespace MapPicture
