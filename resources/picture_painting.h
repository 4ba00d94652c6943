#pragma once
// The painters behind the program's pictures. The main picture comes in two layers: the ground,
// which never changes and is painted once at build time as well (baked_pictures.h), and the date
// line painted over it at run time.

#include <QPainter>
#include <QPixmap>
#include <QSize>

namespace selvio::pictures {

// The main picture's size in device pixels at a device pixel ratio.
QSize mainPixelSize(qreal dpr);
// Everything of the main picture but the date line: title and credits, the "ABOUT" button, the
// fourteen stock buttons, the station's logo, the strip for the user buttons.
QPixmap paintMainGround(qreal dpr);
// Today's date, in Greek, and the product's tagline where the date leaves room for it; painted on
// the main picture's ground.
void paintDateLine(QPainter& p);

QPixmap paintAbout(qreal dpr);
QPixmap paintEditor(qreal dpr);
QPixmap emblemPixmap(int size);
QPixmap dialogPixmap(int size);
QPixmap handPixmap();

}  // namespace selvio::pictures
