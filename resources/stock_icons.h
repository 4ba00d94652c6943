#pragma once
// The thumbnail pictures of the stock buttons and the drawing helpers they share with the
// window pictures.

#include "resources/stock_sounds.h"

#include <QColor>
#include <QPainterPath>

class QBrush;
class QPainter;
class QRectF;

namespace selvio::pictures {

// Paints the thumbnail of a stock sound, centred in box and scaled to its height.
void paintStockIcon(QPainter& p, stock::Sound sound, const QRectF& box);

// Fills a path with a soft drop shadow and a thin outline: the look shared by every drawn object.
void paintShape(QPainter& p, const QPainterPath& path, const QBrush& fill,
                const QColor& outline = QColor(0, 0, 0, 110), qreal outlineWidth = 2.0);

// A five-pointed star centred on (cx, cy).
QPainterPath starPath(qreal cx, qreal cy, qreal outer, qreal inner);

}  // namespace selvio::pictures
