#include "app/playback_settings.h"

namespace selvio {

double storedStopFadeSeconds(const QSettings& file) {
    // The key has a default: there is always a value.
    return *settings::readDecimal(file, kStopFadeSeconds);
}

bool storedLimiter(const QSettings& file) {
    const QString value = settings::readChoice(
        file, kLimiter, {QStringLiteral("on"), QStringLiteral("off")}, "the limiter on");
    return value != QLatin1String("off");
}

}  // namespace selvio
