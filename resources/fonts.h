#pragma once
#include <QFont>

namespace selvio {
// "Verdana" bold where installed, else DejaVu Sans bold (which has the Greek letters).
QFont verdanaBold(qreal pointSize);
// "MS Sans Serif" bold where installed, else DejaVu Sans bold.
QFont sansSerifBold(qreal pointSize);
}  // namespace selvio
