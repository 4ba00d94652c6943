#pragma once
// The per-user store of the five user buttons: application "SelvioPlayer1", group "UserPresets",
// keys ButtonColor<n>, ButtonText<n>, ButtonFilename<n>. Only the main window's load and close
// sequences touch it (RefreshPresets, SavePresets).

#include "userbuttons/store_file.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace selvio::presets {

inline constexpr auto kApplication = "SelvioPlayer1";
inline constexpr auto kGroup = "UserPresets";
inline constexpr std::int32_t kWhite = 0x00FFFFFF;

QString colorKey(int n);
QString textKey(int n);
QString filenameKey(int n);

// "Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ " followed by n + 1.
QString defaultCaption(int n);

// A colour as the store keeps it: signed decimal, one blank before a value of 0 or more.
QString colorText(std::int32_t value);
// The reverse: blanks around the number and one leading sign are allowed; anything else (a word,
// the empty text, a fraction, a number outside 32 bits) does not convert.
std::optional<std::int32_t> colorFromText(const QString& text);
// The swatches take 0x00000000..0x00FFFFFF. Negative values named system colours on the old
// platform and higher ones carry bits that are no colour; neither is taken.
bool isSwatchColor(std::int32_t value);

// The per-user settings file (on Linux $XDG_CONFIG_HOME/SelvioPlayer1/SelvioPlayer1.conf), with
// the group already entered. System-wide fallbacks are off: the store is the user's alone.
std::unique_ptr<QSettings> openStore();

// The store as RefreshPresets reads it, with the group entered: the file itself, or the repaired
// reading of a hand-edited or damaged file (store_file.h).
class StoreReading {
public:
    StoreReading();
    const QSettings& settings() const;

private:
    std::unique_ptr<QSettings> file_;
    std::optional<RepairedReading> repaired_;
};

// Writes the fifteen values (keys without the group) over the store so that a failure leaves it
// as it was; true when the store was replaced. A failure is reported on standard error.
bool writeStore(const QList<std::pair<QString, QString>>& values);
// The same safe save for one value of another group of the settings file ("Group/Key"), which
// leaves the user buttons' values as they are.
bool writeStoreEntry(const QString& groupAndKey, const QString& text);

// The text under key, or fallback when the key holds no value. nullopt when the stored value
// cannot be read as a text (a hand-edited "@Point(...)" and the like).
std::optional<QString> readText(const QSettings& store, const QString& key,
                                const QString& fallback);

}  // namespace selvio::presets
