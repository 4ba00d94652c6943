// RefreshPresets and SavePresets: the five user buttons between the settings store and the
// window's elements. The elements are the only copy while the program runs; the store is read at
// load and written at close and after every confirmed edit.
//
// The store is a QSettings INI file. Its writer quotes and escapes every text that needs it (blanks
// at either end, "=", ";", ",", quotes, backslashes, line breaks) and doubles a leading "@".
// store_file.cpp decides what QSettings reads and when its output may replace the file, so that a
// failed or interrupted save leaves the previous file whole. The tests hold it to that.

#include "userbuttons/user_button_store.h"

#include "app/main_window.h"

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

std::unique_ptr<QSettings> openStore() {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(kApplication),
                                             QString::fromLatin1(kApplication));
    store->setFallbacksEnabled(false);
    store->beginGroup(QString::fromLatin1(kGroup));
    return store;
}

namespace {

QString fullKey(const QString& key) { return QString::fromLatin1(kGroup) + QLatin1Char('/') + key; }

StoreRules storeRules() {
    StoreRules rules;
    rules.textKeys.group = QString::fromLatin1(kGroup);
    for (int n = 0; n < frmStudio::kUserButtons; ++n)
        rules.textKeys.keys << textKey(n) << filenameKey(n);
    // A value that RefreshPresets could not apply was lost on the window; the file keeps it.
    rules.unusableValues = [](const QSettings& store) {
        QStringList unusable;
        for (int n = 0; n < frmStudio::kUserButtons; ++n) {
            const QString colour = fullKey(colorKey(n));
            if (store.contains(colour)) {
                const auto text = readText(store, colour, QString());
                const auto value = text ? colorFromText(*text) : std::nullopt;
                if (!value || !isSwatchColor(*value))
                    unusable << QStringLiteral("%1 is no colour").arg(colorKey(n));
            }
            for (const QString& key : {textKey(n), filenameKey(n)}) {
                if (store.contains(fullKey(key)) && !readText(store, fullKey(key), QString()))
                    unusable << QStringLiteral("%1 is no text").arg(key);
            }
        }
        return unusable;
    };
    return rules;
}

}  // namespace

StoreReading::StoreReading() : file_(openStore()) {
    repaired_ = readRepairedStore(file_->fileName(), storeRules().textKeys);
    if (repaired_) repaired_->settings->beginGroup(QString::fromLatin1(kGroup));
}

const QSettings& StoreReading::settings() const {
    return repaired_ ? *repaired_->settings : *file_;
}

namespace {

bool saveAndReport(const QList<std::pair<QString, QString>>& fullValues, const char* what) {
    const auto failed = saveStore(openStore()->fileName(), fullValues, storeRules());
    if (failed) std::fprintf(stderr, "selvioplayer: %s not saved: %s\n", what, qPrintable(*failed));
    return !failed;
}

}  // namespace

bool writeStore(const QList<std::pair<QString, QString>>& values) {
    QList<std::pair<QString, QString>> full;
    for (const auto& [key, text] : values) full.append({fullKey(key), text});
    return saveAndReport(full, "user buttons");
}

bool writeStoreEntry(const QString& groupAndKey, const QString& text) {
    return saveAndReport({{groupAndKey, text}}, "settings");
}

std::optional<QString> readText(const QSettings& store, const QString& key,
                                const QString& fallback) {
    const QVariant value = store.value(key, fallback);
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::QStringList:
        // A hand-edited text with an unquoted comma comes back split; put it together again.
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    default: return std::nullopt;
    }
}

}  // namespace presets

void frmStudio::RefreshPresets() {
    const presets::StoreReading reading;
    const QSettings* store = &reading.settings();
    for (int n = 0; n < kUserButtons; ++n) {
        // A colour text that is no colour leaves the swatch as it is.
        if (const auto text = presets::readText(*store, presets::colorKey(n),
                                                presets::colorText(presets::kWhite))) {
            const auto value = presets::colorFromText(*text);
            Shape* swatch = shUser(n);
            if (value && presets::isSwatchColor(*value) && swatch != nullptr)
                swatch->setFillColor(*value);
        }
        if (const auto text =
                presets::readText(*store, presets::textKey(n), presets::defaultCaption(n))) {
            if (Label* label = lblYourAudio(n)) label->setCaption(*text);
        }
        if (const auto text = presets::readText(*store, presets::filenameKey(n), QString()))
            setUserSoundPath(n, *text);
    }
}

void frmStudio::SavePresets() {
    QList<std::pair<QString, QString>> values;
    for (int n = 0; n < kUserButtons; ++n) {
        if (const Shape* swatch = shUser(n))
            values.append({presets::colorKey(n), presets::colorText(swatch->fillColor())});
        if (const Label* label = lblYourAudio(n)) {
            values.append({presets::textKey(n), label->caption()});
            values.append({presets::filenameKey(n), userSoundPath(n)});
        }
    }
    // A store that cannot be written keeps its previous file; the close goes on regardless.
    presets::writeStore(values);
}

}  // namespace selvio
