// RefreshPresets and SavePresets: the five user buttons between the settings store and the
// window's elements. The elements are the only copy while the program runs; the store is read once
// at load and written once at close.
//
// The store is a QSettings INI file. Its writer quotes and escapes every text that needs it (blanks
// at either end, "=", ";", ",", quotes, backslashes, line breaks) and doubles a leading "@", and it
// replaces the file through QSaveFile, so a failed or interrupted save leaves the previous file
// whole. The tests hold it to that.

#include "userbuttons/user_button_store.h"

#include "app/main_window.h"

#include <QStringList>

#include <limits>

namespace selvio {

namespace presets {

QString colorKey(int n) { return QStringLiteral("ButtonColor%1").arg(n); }
QString textKey(int n) { return QStringLiteral("ButtonText%1").arg(n); }
QString filenameKey(int n) { return QStringLiteral("ButtonFilename%1").arg(n); }

QString defaultCaption(int n) { return QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ ") + QString::number(n + 1); }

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

std::unique_ptr<QSettings> openStore() {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(kApplication),
                                             QString::fromLatin1(kApplication));
    store->setFallbacksEnabled(false);
    store->beginGroup(QString::fromLatin1(kGroup));
    return store;
}

std::optional<QString> readText(const QSettings& store, const QString& key, const QString& fallback) {
    const QVariant value = store.value(key, fallback);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        // A hand-edited text with an unquoted comma comes back split; put it together again.
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return std::nullopt;
    }
}

}  // namespace presets

void frmStudio::RefreshPresets() {
    const auto store = presets::openStore();
    for (int n = 0; n < kUserButtons; ++n) {
        // A colour text that is no colour leaves the swatch as it is.
        if (const auto text = presets::readText(*store, presets::colorKey(n),
                                                presets::colorText(presets::kWhite))) {
            const auto value = presets::colorFromText(*text);
            Shape* swatch = shUser(n);
            if (value && presets::isSwatchColor(*value) && swatch != nullptr) swatch->setFillColor(*value);
        }
        if (const auto text = presets::readText(*store, presets::textKey(n), presets::defaultCaption(n))) {
            if (Label* label = lblYourAudio(n)) label->setCaption(*text);
        }
        if (const auto text = presets::readText(*store, presets::filenameKey(n), QString()))
            setUserSoundPath(n, *text);
    }
}

void frmStudio::SavePresets() {
    const auto store = presets::openStore();
    for (int n = 0; n < kUserButtons; ++n) {
        if (const Shape* swatch = shUser(n))
            store->setValue(presets::colorKey(n), presets::colorText(swatch->fillColor()));
        if (const Label* label = lblYourAudio(n)) {
            store->setValue(presets::textKey(n), label->caption());
            store->setValue(presets::filenameKey(n), userSoundPath(n));
        }
    }
    // A store that cannot be written keeps its previous file; the close goes on regardless.
    store->sync();
}

}  // namespace selvio
