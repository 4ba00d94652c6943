/*
 * Decides from the environment whether Qt should use its xcb platform. framedPlatform only reads
 * the environment it is given, and chooseFramedPlatform applies the answer to this process.
 */
#include "app/window_platform.h"

#include <QtGlobal>

namespace selvio {

QByteArray framedPlatform(const QProcessEnvironment& environment) {
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) return {};
    const bool wayland =
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
        environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    // XWayland runs when the session gives its clients an X display.
    const bool xwayland = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    // Both are needed: an X11 session, or Wayland without DISPLAY, gives empty and Qt chooses.
    return wayland && xwayland ? QByteArrayLiteral("xcb") : QByteArray();
}

void chooseFramedPlatform() {
    const QByteArray platform = framedPlatform(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace selvio
