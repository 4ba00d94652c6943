#include "app/playback_settings.h"

namespace selvio {

double storedStopFadeSeconds(const QSettings& file) {
    return settings::readDecimal(file, kStopFadeSeconds, kStopFadeRange, "an immediate stop")
        .value_or(0.0);
}

bool storedLimiter(const QSettings& file) {
    const QString value = settings::readChoice(
        file, kLimiter, {QStringLiteral("on"), QStringLiteral("off")}, "the limiter on");
    return value != QLatin1String("off");
}

}  // namespace selvio
