#include "app/playback_settings.h"

namespace selvio {

double storedStopFadeSeconds(const QSettings& file) {
    return settings::readDecimal(file, kStopFadeSeconds, kStopFadeRange, "an immediate stop")
        .value_or(0.0);
}

}  // namespace selvio
