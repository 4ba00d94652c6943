#pragma once
#include <QFont>

namespace selvio {
// "Verdana" bold where installed, else the nearest face with Greek letters.
QFont verdanaBold(qreal pointSize);
// "MS Sans Serif" bold where installed, else the nearest face with Greek letters.
QFont sansSerifBold(qreal pointSize);
}  // namespace selvio
