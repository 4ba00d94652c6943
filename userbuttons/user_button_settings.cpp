// RefreshPresets and SavePresets: the five user buttons between the settings file and the window's
// elements. The elements are the only copy while the program runs; the settings file is read at
// load and written at close and after every confirmed edit.
//
// Theirs is the settings file's group "UserPresets". QSettings quotes and escapes every text
// that needs it (blanks at either end, "=", ";", ",", quotes, backslashes, line breaks) and
// doubles a leading "@"; the settings layer decides what QSettings reads and when its output may
// replace the file, so that a failed or interrupted save leaves the previous file whole.

#include "userbuttons/user_button_settings.h"

#include "app/main_window.h"
#include "settings/settings_file.h"

#include <QStringList>

#include <limits>

namespace selvio {

namespace presets {

QString colorKey(int n) { return kButtonColor.numbered(n).name(); }
QString textKey(int n) { return kButtonText.numbered(n).name(); }
QString filenameKey(int n) { return kButtonFilename.numbered(n).name(); }

QString defaultCaption(int n) {
    return QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ ") + QString::number(n + 1);
}

QString colorText(std::int32_t value) {
    const QString digits = QString::number(value);
    return value >= 0 ? QLatin1Char(' ') + digits : digits;
}

std::optional<std::int32_t> colorFromText(const QString& text) {
    const auto value = settings::integerFromText(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

bool isSwatchColor(std::int32_t value) {
    return value >= kSwatchRange.lowest && value <= kSwatchRange.highest;
}

namespace {

// A value that RefreshPresets could not apply was lost on the window, and the save is about to
// write the window's value over it: the file is kept as a backup first.
QStringList unusableValues(const QSettings& file) {
    QStringList unusable;
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        const settings::Stored colour = settings::stored(file, kButtonColor.numbered(n));
        if (colour.present &&
            (!colour.text || !settings::integerFromText(*colour.text, kSwatchRange)))
            unusable << QStringLiteral("%1 is no colour").arg(colorKey(n));
        for (const settings::Key& key : {kButtonText.numbered(n), kButtonFilename.numbered(n)}) {
            const settings::Stored value = settings::stored(file, key);
            if (value.present && !value.text)
                unusable << QStringLiteral("%1 is no text").arg(key.name());
        }
    }
    return unusable;
}

}  // namespace

}  // namespace presets

// A key that is absent gives the button its default; a value that cannot be taken leaves the
// button as it is (at load, its design value).
void frmStudio::RefreshPresets() {
    const settings::Reading reading;
    const QSettings& file = reading.settings();
    auto present = [&file](const settings::Key& key) {
        return settings::stored(file, key).present;
    };
    for (int n = 0; n < kUserButtons; ++n) {
        const settings::Key colour = presets::kButtonColor.numbered(n);
        const settings::Key caption = presets::kButtonText.numbered(n);
        const settings::Key sound = presets::kButtonFilename.numbered(n);
        if (Shape* swatch = shUser(n)) {
            const std::int32_t kept = present(colour) ? swatch->fillColor() : presets::kWhite;
            swatch->setFillColor(settings::readInteger(file, colour, presets::kSwatchRange, kept,
                                                       "the swatch's colour"));
        }
        if (Label* label = lblYourAudio(n)) {
            const QString kept = present(caption) ? label->caption() : presets::defaultCaption(n);
            label->setCaption(settings::readText(file, caption, kept, "the button's caption"));
        }
        const QString keptSound = present(sound) ? userSoundPath(n) : QString();
        setUserSoundPath(n, settings::readText(file, sound, keptSound, "the button's sound file"));
    }
}

void frmStudio::SavePresets() {
    QList<settings::Change> changes;
    for (int n = 0; n < kUserButtons; ++n) {
        if (const Shape* swatch = shUser(n))
            changes.append({presets::kButtonColor.numbered(n).full(),
                            presets::colorText(swatch->fillColor())});
        if (const Label* label = lblYourAudio(n)) {
            changes.append({presets::kButtonText.numbered(n).full(), label->caption()});
            changes.append({presets::kButtonFilename.numbered(n).full(), userSoundPath(n)});
        }
    }
    // A file that cannot be written keeps its previous text; the close goes on regardless.
    settings::save(changes, presets::unusableValues);
}

}  // namespace selvio
