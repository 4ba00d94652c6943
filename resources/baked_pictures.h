#pragma once
// The main picture's ground, painted at build time: the window's first paint then costs a copy
// instead of the twenty-odd milliseconds of painting it. Each ratio the build painted is one of
// the program's resources, named by bakedGroundName: a small header (width, height, ratio) and
// the pixels.

#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

namespace selvio::pictures {

// The ground the build painted for this device pixel ratio; nullopt for any other ratio, or when
// the one stored does not have the size that the ratio asks for.
std::optional<QPixmap> bakedMainGround(qreal dpr);

// The resource's name for a ratio: the ratio in hundredths ("100", "200").
QString bakedGroundName(qreal dpr);

// Writes a ground in the form bakedMainGround reads. False when the file could not be written.
bool writeBakedGround(const QString& path, const QImage& ground, qreal dpr);

}  // namespace selvio::pictures
