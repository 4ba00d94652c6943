#include "settings/values.h"

#include "base/error_line.h"
#include "base/plain_number.h"

#include <QVariant>

#include <cmath>
#include <cstdio>

namespace selvio::settings {

namespace {

// The numbers a settings file holds, as it has always read them: a sign, any count of digits,
// and for a decimal a comma for its point, a '+' and an exponent (what an editor or an older
// version may have left); white space around them is trimmed before.
constexpr plain::WholeForm kWrittenInteger{.sign = true};
constexpr plain::DecimalForm kWrittenDecimal{.comma = true, .handWritten = true};

// The most of a value that its line shows: a file's value may be a whole page.
constexpr qsizetype kShownLength = 60;

// A value as its line shows it: in double quotes, with a quote, a backslash or a character that
// would break the line escaped, and cut short when long.
QString quoted(const QString& text) {
    QString shown;
    for (const QChar c : text.left(kShownLength)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            shown += QLatin1Char('\\') + QString(c);
        else if (!c.isPrint() && !c.isSurrogate())
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (text.size() > kShownLength) shown += QStringLiteral("…");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// "a port (0–65535)"; "a loudness in LUFS (-70 to 0)", where a dash would read as a minus.
QString expected(const char* what, const QString& lowest, const QString& highest) {
    const QString between =
        lowest.startsWith(QLatin1Char('-')) ? QStringLiteral(" to ") : QStringLiteral("–");
    return QStringLiteral("%1 (%2%3%4)").arg(QLatin1String(what), lowest, between, highest);
}

QString withMeaning(const QString& value, const char* means) {
    return means == nullptr ? value : QStringLiteral("%1 (%2)").arg(value, QLatin1String(means));
}

}  // namespace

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
    return plain::readWhole(text.trimmed().toStdString(), kWrittenInteger);
}

std::optional<int> integerFromText(const QString& text, const IntegerRange& range) {
    const auto value = integerFromText(text);
    if (!value || *value < range.lowest || *value > range.highest) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<double> decimalFromText(const QString& text, const DecimalRange& range) {
    const auto value = plain::readDecimal(text.trimmed().toStdString(), kWrittenDecimal);
    if (!value || !std::isfinite(*value) || *value < range.lowest || *value > range.highest)
        return std::nullopt;
    return value;
}

void reportNotTaken(const Key& key, const Stored& value, const QString& expected,
                    const QString& used) {
    const QString what = value.text ? quoted(*value.text) + QLatin1Char(' ') : QString();
    const QString line = QStringLiteral("[%1] %2 %3is not %4; using %5")
                             .arg(QLatin1String(key.group()), key.name(), what, expected, used);
    errorLine("%s", line.toLocal8Bit().constData());
}

QString readText(const QSettings& settings, const Key& key, const QString& fallback,
                 const char* fallbackMeans) {
    const Stored value = stored(settings, key);
    if (value.present && !value.text)
        reportNotTaken(key, value, QStringLiteral("a text"),
                       withMeaning(quoted(fallback), fallbackMeans));
    return value.text.value_or(fallback);
}

int readInteger(const QSettings& settings, const Key& key, const IntegerRange& range, int fallback,
                const char* fallbackMeans) {
    const Stored value = stored(settings, key);
    if (!value.present) return fallback;
    const auto number = value.text ? integerFromText(*value.text, range) : std::nullopt;
    if (number) return *number;
    reportNotTaken(
        key, value,
        expected(range.what, QString::number(range.lowest), QString::number(range.highest)),
        withMeaning(QString::number(fallback), fallbackMeans));
    return fallback;
}

std::optional<double> readDecimal(const QSettings& settings, const Key& key,
                                  const DecimalRange& range, const char* noneMeans) {
    const Stored value = stored(settings, key);
    if (!value.present) return std::nullopt;
    const auto number = value.text ? decimalFromText(*value.text, range) : std::nullopt;
    if (!number)
        reportNotTaken(
            key, value,
            expected(range.what, QString::number(range.lowest), QString::number(range.highest)),
            QLatin1String(noneMeans));
    return number;
}

int readInteger(const QSettings& settings, const IntegerKey& key) {
    return readInteger(settings, key, key.range, key.fallback, key.fallbackMeans);
}

std::optional<double> readDecimal(const QSettings& settings, const DecimalKey& key) {
    const auto value = readDecimal(settings, key, key.range, key.fallbackMeans);
    return value ? value : key.fallback;
}

QStringList readList(const QSettings& settings, const Key& key) {
    const Stored value = stored(settings, key);
    if (value.present && !value.text)
        reportNotTaken(key, value, QStringLiteral("a text"), QStringLiteral("no items"));
    QStringList items;
    for (const QString& item : value.text.value_or(QString()).split(QLatin1Char(','))) {
        if (!item.trimmed().isEmpty()) items.append(item.trimmed());
    }
    return items;
}

QString readChoice(const QSettings& settings, const Key& key, const QStringList& choices,
                   const char* noneMeans) {
    const Stored value = stored(settings, key);
    const QString text = value.text.value_or(QString()).trimmed();
    if (!value.present || (value.text && text.isEmpty())) return {};
    for (const QString& choice : choices) {
        if (text.compare(choice, Qt::CaseInsensitive) == 0) return choice;
    }
    reportNotTaken(key, value,
                   value.text ? QStringLiteral("one of ") + choices.join(QStringLiteral(", "))
                              : QStringLiteral("a text"),
                   QLatin1String(noneMeans));
    return {};
}

}  // namespace selvio::settings
