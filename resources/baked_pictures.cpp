/*
 * Stores and reloads the main picture's ground as a raw blob: a Header of width, height and ratio
 * in hundredths, then the pixels in kFormat exactly as QImage lays them out. writeBakedGround
 * produces the blob at build time; bakedMainGround finds the resource named by the ratio and
 * passes its bytes to groundFrom, which accepts them only when the header and the length agree
 * with what mainPixelSize gives for that ratio now. Writer and reader must keep the same Header
 * layout and kFormat, or every blob is refused.
 */
#include "resources/baked_pictures.h"

#include "resources/picture_painting.h"

#include <QResource>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace selvio::pictures {

namespace {

// Written and read on the same machine by the same build, so in its own byte order.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t ratioHundredths = 0;
};
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
constexpr auto kFolder = ":/baked/main-ground/";

// Rounds rather than truncates, so 1.25 and 1.2499 both give 125; the header check and the
// resource name both compare this number, never the raw ratio.
std::uint32_t hundredths(qreal dpr) { return static_cast<std::uint32_t>(std::lround(dpr * 100)); }

std::optional<QPixmap> groundFrom(const QByteArray& bytes, qreal dpr) {
    Header header;
    // A blob shorter than the header cannot be read at all, so it is turned away before the
    // memcpy.
    if (bytes.size() < static_cast<qsizetype>(sizeof header)) return std::nullopt;
    std::memcpy(&header, bytes.constData(), sizeof header);
    const QSize size = mainPixelSize(dpr);
    // Width and height come from the current layout, so a blob whose size no longer matches the
    // painted ground is refused.
    if (header.ratioHundredths != hundredths(dpr) ||
        header.width != static_cast<std::uint32_t>(size.width()) ||
        header.height != static_cast<std::uint32_t>(size.height()))
        return std::nullopt;
    QImage image(size, kFormat);
    // The length must be exactly the header plus the image's bytes, which is what the writer saved
    // for the same size and format; a null image (failed allocation) is refused first.
    if (image.isNull() ||
        bytes.size() != static_cast<qsizetype>(sizeof header) + image.sizeInBytes())
        return std::nullopt;
    // One copy fills every scan line, because the writer saved constBits of an image with this
    // same format, size and line length.
    std::memcpy(image.bits(), bytes.constData() + sizeof header,
                static_cast<std::size_t>(image.sizeInBytes()));
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(std::move(image));
}

}  // namespace

QString bakedGroundName(qreal dpr) { return QString::number(hundredths(dpr)); }

std::optional<QPixmap> bakedMainGround(qreal dpr) {
    // The name is the folder plus the ratio in hundredths, e.g. ":/baked/main-ground/200" for a
    // ratio of 2.
    const QResource resource(QLatin1String(kFolder) + bakedGroundName(dpr));
    if (!resource.isValid()) return std::nullopt;
    return groundFrom(resource.uncompressedData(), dpr);
}

bool writeBakedGround(const QString& path, const QImage& ground, qreal dpr) {
    // Converting first makes the saved bytes the layout that groundFrom copies straight back into
    // a kFormat image.
    const QImage image = ground.convertToFormat(kFormat);
    const Header header{static_cast<std::uint32_t>(image.width()),
                        static_cast<std::uint32_t>(image.height()), hundredths(dpr)};
    // QSaveFile writes to a temporary file; returning false before commit discards it, so a failed
    // write leaves no half-written file at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto headerBytes = reinterpret_cast<const char*>(&header);
    const auto pixels = reinterpret_cast<const char*>(image.constBits());
    if (file.write(headerBytes, sizeof header) != static_cast<qint64>(sizeof header) ||
        file.write(pixels, image.sizeInBytes()) != image.sizeInBytes())
        return false;
    return file.commit();
}

}  // namespace selvio::pictures
