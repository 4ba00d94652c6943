#include "resources/fonts.h"

#include <QFontDatabase>

namespace selvio {

namespace {
QFont boldFace(const QString& preferred, qreal pointSize) {
    const QString family =
        QFontDatabase::hasFamily(preferred) ? preferred : QStringLiteral("DejaVu Sans");
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}
}  // namespace

QFont verdanaBold(qreal pointSize) { return boldFace(QStringLiteral("Verdana"), pointSize); }
QFont sansSerifBold(qreal pointSize) { return boldFace(QStringLiteral("MS Sans Serif"), pointSize); }

}  // namespace selvio
