// Build-time tool: saves the program's own icon as PNG files for the desktop's hicolor icon
// theme, so the application menu shows the same emblem as the window.
//
//   make_icons <output folder>    writes <output folder>/<N>x<N>/apps/selvioplayer.png

#include "resources/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <array>

namespace {

// The sizes a menu asks for most. 16, 32 and 48 are always written (48 is the theme's required
// fallback); larger ones only when the icon itself has them, since a stretched small image would
// look worse than the desktop's own scaling.
constexpr std::array kSizes{16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kLargestAlwaysWritten = 48;

QImage iconImage(const QIcon& icon, int size, bool mayStretch) {
    const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
    if (pixmap.isNull()) return {};
    if (pixmap.width() == size && pixmap.height() == size) return pixmap.toImage();
    if (!mayStretch) return {};
    // Keep the aspect ratio and centre it on a transparent square.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPixmap scaled = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    const QString outputFolder = QString::fromLocal8Bit(argv[1]);
    const QIcon icon = selvio::pictures::productIcon();
    int written = 0;
    for (const int size : kSizes) {
        const QImage image = iconImage(icon, size, size <= kLargestAlwaysWritten);
        if (image.isNull()) continue;
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outputFolder).arg(size);
        if (!QDir().mkpath(folder)) return 1;
        if (!image.save(folder + QStringLiteral("/selvioplayer.png"), "PNG")) return 1;
        ++written;
    }
    return written > 0 ? 0 : 1;
}
