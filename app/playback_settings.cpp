#include "app/playback_settings.h"

namespace selvio {

double storedStopFadeSeconds(const QSettings& file) {
    // The key has a default: there is always a value.
    return *settings::readDecimal(file, kStopFadeSeconds);
}

}  // namespace selvio
