#include "settings/values.h"

#include <QVariant>

#include <cmath>

namespace selvio::settings {

QString Key::name() const {
    const QString base = QString::fromLatin1(name_);
    return number_ < 0 ? base : base + QString::number(number_);
}

QString Key::full() const { return QString::fromLatin1(group_) + QLatin1Char('/') + name(); }

Stored stored(const QSettings& settings, const Key& key) {
    const QString full = key.full();
    if (!settings.contains(full)) return {};
    const QVariant value = settings.value(full);
    switch (value.typeId()) {
    case QMetaType::QString: return {true, value.toString()};
    case QMetaType::QStringList:
        // A text with an unquoted comma that the repair did not see comes back split.
        return {true, value.toStringList().join(QStringLiteral(", "))};
    case QMetaType::QByteArray: return {true, QString::fromUtf8(value.toByteArray())};
    default: return {true, std::nullopt};
    }
}

std::optional<qint64> integerFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < trimmed.size() &&
        (trimmed[at] == QLatin1Char('+') || trimmed[at] == QLatin1Char('-'))) {
        negative = trimmed[at] == QLatin1Char('-');
        ++at;
    }
    if (at == trimmed.size()) return std::nullopt;
    // Accumulated as a magnitude; stops long before it could leave 64 bits.
    constexpr qint64 kLimit = qint64{1} << 62;
    qint64 magnitude = 0;
    for (; at < trimmed.size(); ++at) {
        const char16_t c = trimmed[at].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > kLimit) return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

std::optional<int> integerFromText(const QString& text, const IntegerRange& range) {
    const auto value = integerFromText(text);
    if (!value || *value < range.lowest || *value > range.highest) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<double> decimalFromText(const QString& text, const DecimalRange& range) {
    bool ok = false;
    // QString::toDouble reads the C locale's form whatever the user's locale is.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < range.lowest || value > range.highest)
        return std::nullopt;
    return value;
}

QString readText(const QSettings& settings, const Key& key, const QString& fallback) {
    const Stored value = stored(settings, key);
    return value.text.value_or(fallback);
}

int readInteger(const QSettings& settings, const Key& key, const IntegerRange& range,
                int fallback) {
    const Stored value = stored(settings, key);
    const auto number = value.text ? integerFromText(*value.text, range) : std::nullopt;
    return number.value_or(fallback);
}

std::optional<double> readDecimal(const QSettings& settings, const Key& key,
                                  const DecimalRange& range) {
    const Stored value = stored(settings, key);
    return value.text ? decimalFromText(*value.text, range) : std::nullopt;
}

QStringList readList(const QSettings& settings, const Key& key) {
    QStringList items;
    for (const QString& item : readText(settings, key, QString()).split(QLatin1Char(','))) {
        if (!item.trimmed().isEmpty()) items.append(item.trimmed());
    }
    return items;
}

}  // namespace selvio::settings
