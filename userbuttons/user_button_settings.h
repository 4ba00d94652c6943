#pragma once
// The five user buttons in the settings file (settings/settings_file.h): group "UserPresets", keys
// ButtonColor<n>, ButtonText<n>, ButtonFilename<n>. Only the main window's load and close
// sequences touch them (RefreshPresets, SavePresets).

#include "settings/values.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace selvio::presets {

// The group's keys, each a family numbered by its button, 0 to 4.
inline constexpr auto kGroup = "UserPresets";
inline constexpr settings::Key kButtonColor{kGroup, "ButtonColor"};
inline constexpr settings::Key kButtonText{kGroup, "ButtonText"};
inline constexpr settings::Key kButtonFilename{kGroup, "ButtonFilename"};

inline constexpr std::int32_t kWhite = 0x00FFFFFF;
// What a swatch takes (isSwatchColor).
inline constexpr settings::IntegerRange kSwatchRange{"a colour", 0, kWhite};

// Button n's keys' names in the group.
QString colorKey(int n);
QString textKey(int n);
QString filenameKey(int n);

// "Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ " followed by n + 1.
QString defaultCaption(int n);

// A colour as the settings file keeps it: signed decimal, one blank before a value of 0 or more.
QString colorText(std::int32_t value);
// The reverse: white space around the number and one leading sign are allowed; anything else (a
// word, the empty text, a fraction, a number outside 32 bits) does not convert.
std::optional<std::int32_t> colorFromText(const QString& text);
// The swatches take 0x00000000..0x00FFFFFF. Negative values named system colours on the old
// platform and higher ones carry bits that are no colour; neither is taken.
bool isSwatchColor(std::int32_t value);

}  // namespace selvio::presets
