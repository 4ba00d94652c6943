#include "resources/fonts.h"

#include <QFontDatabase>

namespace selvio {

namespace {
QString familyOr(const QString& preferred) {
    return QFontDatabase::hasFamily(preferred) ? preferred : QStringLiteral("DejaVu Sans");
}

QFont boldFace(const QString& family, qreal pointSize) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}
}  // namespace

// Each family is looked up once: asking the font database costs about half a millisecond each
// time, and the main window's labels and pictures ask for a face dozens of times at start-up.
QFont verdanaBold(qreal pointSize) {
    static const QString family = familyOr(QStringLiteral("Verdana"));
    return boldFace(family, pointSize);
}

QFont sansSerifBold(qreal pointSize) {
    static const QString family = familyOr(QStringLiteral("MS Sans Serif"));
    return boldFace(family, pointSize);
}

}  // namespace selvio
