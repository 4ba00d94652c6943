// RefreshPresets and SavePresets: the five user buttons between the settings store and the
// window's elements. The elements are the only copy while the program runs; the store is read at
// load and written at close and after every confirmed edit.
//
// The store is the settings file's group "UserPresets". QSettings quotes and escapes every text
// that needs it (blanks at either end, "=", ";", ",", quotes, backslashes, line breaks) and
// doubles a leading "@"; the settings layer decides what QSettings reads and when its output may
// replace the file, so that a failed or interrupted save leaves the previous file whole.

#include "userbuttons/user_button_store.h"

#include "app/main_window.h"
#include "settings/settings_file.h"

#include <QStringList>

#include <cstdio>
#include <limits>

namespace selvio {

namespace presets {

QString colorKey(int n) { return QStringLiteral("ButtonColor%1").arg(n); }
QString textKey(int n) { return QStringLiteral("ButtonText%1").arg(n); }
QString filenameKey(int n) { return QStringLiteral("ButtonFilename%1").arg(n); }

QString defaultCaption(int n) {
    return QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ ") + QString::number(n + 1);
}

QString colorText(std::int32_t value) {
    const QString digits = QString::number(value);
    return value >= 0 ? QLatin1Char(' ') + digits : digits;
}

std::optional<std::int32_t> colorFromText(const QString& text) {
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;

    bool negative = false;
    if (begin < end && (text[begin] == QLatin1Char('+') || text[begin] == QLatin1Char('-'))) {
        negative = text[begin] == QLatin1Char('-');
        ++begin;
    }
    if (begin == end) return std::nullopt;

    // Accumulated as a magnitude; stops as soon as it leaves the 32-bit range.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        if (magnitude > kLimit) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool isSwatchColor(std::int32_t value) { return value >= 0 && value <= kWhite; }

namespace {

QString fullKey(const QString& key) { return settings::fullKey(kGroup, key); }

// A value that RefreshPresets could not apply was lost on the window, and the save is about to
// write the window's value over it: the file is kept as a backup first.
QStringList unusableValues(const QSettings& file) {
    QStringList unusable;
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        const QString colour = fullKey(colorKey(n));
        if (file.contains(colour)) {
            const auto text = settings::readText(file, colour, QString());
            const auto value = text ? colorFromText(*text) : std::nullopt;
            if (!value || !isSwatchColor(*value))
                unusable << QStringLiteral("%1 is no colour").arg(colorKey(n));
        }
        for (const QString& key : {textKey(n), filenameKey(n)}) {
            if (file.contains(fullKey(key)) && !settings::readText(file, fullKey(key), QString()))
                unusable << QStringLiteral("%1 is no text").arg(key);
        }
    }
    return unusable;
}

}  // namespace

}  // namespace presets

void frmStudio::RefreshPresets() {
    const settings::Reading reading;
    const QSettings& file = reading.settings();
    using presets::fullKey;
    for (int n = 0; n < kUserButtons; ++n) {
        // A colour text that is no colour leaves the swatch as it is.
        if (const auto text = settings::readText(file, fullKey(presets::colorKey(n)),
                                                 presets::colorText(presets::kWhite))) {
            const auto value = presets::colorFromText(*text);
            Shape* swatch = shUser(n);
            if (value && presets::isSwatchColor(*value) && swatch != nullptr)
                swatch->setFillColor(*value);
        }
        if (const auto text = settings::readText(file, fullKey(presets::textKey(n)),
                                                 presets::defaultCaption(n))) {
            if (Label* label = lblYourAudio(n)) label->setCaption(*text);
        }
        if (const auto text = settings::readText(file, fullKey(presets::filenameKey(n)), QString()))
            setUserSoundPath(n, *text);
    }
}

void frmStudio::SavePresets() {
    using presets::fullKey;
    QList<settings::Change> changes;
    for (int n = 0; n < kUserButtons; ++n) {
        if (const Shape* swatch = shUser(n))
            changes.append(
                {fullKey(presets::colorKey(n)), presets::colorText(swatch->fillColor())});
        if (const Label* label = lblYourAudio(n)) {
            changes.append({fullKey(presets::textKey(n)), label->caption()});
            changes.append({fullKey(presets::filenameKey(n)), userSoundPath(n)});
        }
    }
    // A file that cannot be written keeps its previous text; the close goes on regardless.
    settings::save(changes, presets::unusableValues);
}

}  // namespace selvio
