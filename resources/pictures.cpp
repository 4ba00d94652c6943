#include "resources/pictures.h"

#include "resources/baked_pictures.h"
#include "resources/picture_painting.h"
#include "resources/stock_sounds.h"

#include <QDate>

#include <array>
#include <map>
#include <optional>
#include <utility>

namespace selvio::pictures {

namespace {

// Painting a picture takes milliseconds; windows ask for it again when they move between
// screens, so each ratio is made once (the main picture once per day: its date line changes).
template <typename Paint>
QPixmap cached(std::map<std::pair<qint64, qreal>, QPixmap>& cache, qreal dpr, bool dated,
               Paint paint) {
    const std::pair<qint64, qreal> key{dated ? QDate::currentDate().toJulianDay() : 0, dpr};
    if (const auto hit = cache.find(key); hit != cache.end()) return hit->second;
    if (dated) cache.clear();
    QPixmap pm = paint(dpr);
    cache.emplace(key, pm);
    return pm;
}

qreal sane(qreal dpr) { return dpr >= 0.5 && dpr <= 8.0 ? dpr : 1.0; }

// The ground from the build where it was made for this ratio (painting it takes some twenty
// milliseconds at the ratio 1, before the window's first paint); painted here for any other.
QPixmap mainWithDate(qreal dpr) {
    std::optional<QPixmap> baked = bakedMainGround(dpr);
    QPixmap pm = baked ? std::move(*baked) : paintMainGround(dpr);
    QPainter p(&pm);
    paintDateLine(p);
    return pm;
}

}  // namespace

QPixmap mainPicture(qreal devicePixelRatio) {
    static std::map<std::pair<qint64, qreal>, QPixmap> cache;
    return cached(cache, sane(devicePixelRatio), true, mainWithDate);
}

QPixmap aboutPicture(qreal devicePixelRatio) {
    static std::map<std::pair<qint64, qreal>, QPixmap> cache;
    return cached(cache, sane(devicePixelRatio), false, paintAbout);
}

QPixmap editorPicture(qreal devicePixelRatio) {
    static std::map<std::pair<qint64, qreal>, QPixmap> cache;
    return cached(cache, sane(devicePixelRatio), false, paintEditor);
}

// The main window carries the emblem at 16, 32 and 48 pixels, and at 64 for a screen at twice
// the ratio. The larger ones are for the installed theme icons: handed to the window system too,
// they would cost every start several milliseconds, and a desktop takes its large icon from the
// theme icon that the desktop file names.
constexpr std::array kWindowIconSizes{16, 32, 48, 64};
constexpr std::array kThemeIconSizes{128, 256};

QIcon windowIcon() {
    QIcon icon;
    for (const int size : kWindowIconSizes) icon.addPixmap(emblemPixmap(size));
    return icon;
}

QIcon productIcon() {
    QIcon icon = windowIcon();
    for (const int size : kThemeIconSizes) icon.addPixmap(emblemPixmap(size));
    return icon;
}

// Painted once for the run: every editor and About window shares the same pixmaps.
QIcon dialogIcon() {
    static const QIcon icon = [] {
        QIcon painted;
        for (const int size : {16, 32, 48, 64}) painted.addPixmap(dialogPixmap(size));
        return painted;
    }();
    return icon;
}

QCursor handCursor() { return QCursor(handPixmap(), 12, 1); }

QString stockCaption(int index) {
    if (index < 0 || index >= stock::kStockCount) return {};
    return QString::fromUtf8(stock::kStockSounds[static_cast<std::size_t>(index)].caption);
}

}  // namespace selvio::pictures
