#include "resources/fonts.h"

#include <QStringList>

namespace selvio {

namespace {
// The design's face where it is installed, else DejaVu Sans. The choice is left to the first
// drawing of text: asking the font database here would read every installed font's details
// while the main window is built, before it can appear.
QFont boldFace(const QString& family, qreal pointSize) {
    QFont font;
    font.setFamilies(QStringList{family, QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}
}  // namespace

QFont verdanaBold(qreal pointSize) { return boldFace(QStringLiteral("Verdana"), pointSize); }

QFont sansSerifBold(qreal pointSize) {
    return boldFace(QStringLiteral("MS Sans Serif"), pointSize);
}

}  // namespace selvio
