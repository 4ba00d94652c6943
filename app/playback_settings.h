#pragma once
// How the window's own presses play, beyond what the operator sets on the buttons: a group of
// the user's settings file.

#include "settings/values.h"

#include <QSettings>

namespace selvio {

inline constexpr auto kPlaybackGroup = "Playback";
// Seconds a press on a STOP overlay fades the sound over; 0 (or absent): it stops at once.
inline constexpr settings::DecimalRange kStopFadeRange{"a fade in seconds from 0 to 30", 0.0, 30.0};
// 0, the default: a press on a STOP overlay stops at once.
inline constexpr settings::DecimalKey kStopFadeSeconds{kPlaybackGroup, "StopFadeSeconds",
                                                       kStopFadeRange, 0.0, "an immediate stop"};

// "off" lets the sum of the slots out raw (clamped to full scale) instead of through the safety
// limiter; "on" (or absent) keeps the limiter.
inline constexpr settings::Key kLimiter{kPlaybackGroup, "Limiter"};

// The stored fade of a STOP press; 0 when none is set or the stored value cannot be taken (named
// on standard error).
double storedStopFadeSeconds(const QSettings& file);
// Whether the sum goes through the safety limiter: true unless the file says "off" (a value
// neither on nor off is named on standard error, and the limiter stays on).
bool storedLimiter(const QSettings& file);

}  // namespace selvio
