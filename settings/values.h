#pragma once
// The settings file's keys and values: one way to declare a key, and the readers that every group
// reads its values with. Each group declares its keys once, in a table at the head of its own
// header; the readers take a reading of the file (settings_file.h) and a key from such a table.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace selvio::settings {

// A key of the settings file: its group and its name there. A family of numbered keys
// (ButtonColor0, ButtonColor1, ...) is declared once by the name they share and numbered where
// one of them is read or written.
class Key {
public:
    constexpr Key(const char* group, const char* name, int number = -1)
        : group_(group), name_(name), number_(number) {}

    // The family's key number n.
    constexpr Key numbered(int n) const { return Key(group_, name_, n); }

    const char* group() const { return group_; }
    // The name in its group: "OscPort", "ButtonColor3".
    QString name() const;
    // The key as QSettings knows it with no group entered: "Remote/OscPort".
    QString full() const;

private:
    const char* group_;
    const char* name_;
    int number_;  // -1: a key of its own, no family
};

// What a whole-number setting takes: what it is, for the operator, and its range.
struct IntegerRange {
    const char* what;  // "a port"
    int lowest;
    int highest;
};

// What a decimal setting takes: what it is, for the operator, and its range.
struct DecimalRange {
    const char* what;  // "a loudness in LUFS"
    double lowest;
    double highest;
};

// A whole-number key that carries what it takes and what stands in for a value it cannot take
// (and for its absence): read by its declaration alone, so a reader cannot take another range or
// default. fallbackMeans, when given, says what the fallback stands for ("every channel").
struct IntegerKey : Key {
    IntegerRange range;
    int fallback;
    const char* fallbackMeans = nullptr;

    constexpr IntegerKey(const char* group, const char* name, IntegerRange takes, int orElse,
                         const char* orElseMeans = nullptr)
        : Key(group, name), range(takes), fallback(orElse), fallbackMeans(orElseMeans) {}
};

// A decimal key the same way; a key with no default gives nothing when it holds no value it
// takes. fallbackMeans says what the fallback, or having none, stands for ("no target").
struct DecimalKey : Key {
    DecimalRange range;
    std::optional<double> fallback;
    const char* fallbackMeans;

    constexpr DecimalKey(const char* group, const char* name, DecimalRange takes,
                         std::optional<double> orElse, const char* orElseMeans)
        : Key(group, name), range(takes), fallback(orElse), fallbackMeans(orElseMeans) {}
};

// What the file holds under a key, read as a text: a present key whose value is no text (a
// hand-edited "@Point(1 2)" and the like) has no text.
struct Stored {
    bool present = false;
    std::optional<QString> text;
};
Stored stored(const QSettings& settings, const Key& key);

// A whole number written in decimal digits: white space around it and one sign allowed, nothing
// else.
std::optional<qint64> integerFromText(const QString& text);
// The same within a range.
std::optional<int> integerFromText(const QString& text, const IntegerRange& range);
// A finite decimal number within a range, written with a dot or a comma for the decimal point
// (a comma when it is the only one and there is no dot: "-23,5", as a Greek keyboard types it).
std::optional<double> decimalFromText(const QString& text, const DecimalRange& range);

// A value that is there but not taken, named on standard error with what is used in its place:
//   selvioplayer: [Remote] OscPort "70000" is not a port (0–65535); using 9420
// expected says what the value is not ("a port (0–65535)"), used what takes its place ("9420").
void reportNotTaken(const Key& key, const Stored& value, const QString& expected,
                    const QString& used);

// The readers. A key that is absent gives the fallback, in silence. A value that cannot be taken
// gives the fallback too, and is named with reportNotTaken; so that each is named once, every
// group is read once at start, not at each use. fallbackMeans, when given, says what the fallback
// stands for in that line ("every channel").

// A text.
QString readText(const QSettings& settings, const Key& key, const QString& fallback,
                 const char* fallbackMeans = nullptr);
// A whole number within range.
int readInteger(const QSettings& settings, const Key& key, const IntegerRange& range, int fallback,
                const char* fallbackMeans = nullptr);
// A decimal number within range; nothing when the key is absent or its value cannot be taken.
// noneMeans says what having none stands for ("no target").
std::optional<double> readDecimal(const QSettings& settings, const Key& key,
                                  const DecimalRange& range, const char* noneMeans);
// A key that carries its range and default, read by them.
int readInteger(const QSettings& settings, const IntegerKey& key);
std::optional<double> readDecimal(const QSettings& settings, const DecimalKey& key);
// A list written as one text, its items separated by commas; blanks around an item, and empty
// items, left out. A value that is no text gives no items.
QStringList readList(const QSettings& settings, const Key& key);
// One of choices, in any case and with blanks around it, given back as choices spell it; the
// empty text when the key is absent or empty, or holds none of them. noneMeans says what that
// stands for ("the first output that opens").
QString readChoice(const QSettings& settings, const Key& key, const QStringList& choices,
                   const char* noneMeans);

}  // namespace selvio::settings
