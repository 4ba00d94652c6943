// Placeholder pictures until the painted ones land.
#include "resources/pictures.h"

#include <QBitmap>
#include <QPainter>

namespace selvio::pictures {

namespace {
QPixmap blank(int w, int h, qreal dpr, QColor c) {
    QPixmap pm(QSize(w, h) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(c);
    return pm;
}
}  // namespace

QPixmap mainPicture(qreal dpr) { return blank(831, 450, dpr, QColor(240, 240, 245)); }
QPixmap aboutPicture(qreal dpr) { return blank(250, 285, dpr, QColor(200, 200, 200)); }
QPixmap editorPicture(qreal dpr) { return blank(493, 264, dpr, QColor(250, 250, 250)); }
QIcon productIcon() { return QIcon(blank(32, 32, 1.0, QColor(255, 128, 0))); }
QIcon dialogIcon() { return productIcon(); }
QCursor handCursor() { return QCursor(Qt::PointingHandCursor); }
QString stockCaption(int index) { return QStringLiteral("ΗΧΟΣ %1").arg(index); }

}  // namespace selvio::pictures
