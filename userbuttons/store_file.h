#pragma once
// The settings file of the user buttons as bytes on disk: reading a hand-edited or damaged file as
// well as it can be read, and replacing it so that a save never leaves it worse than it was.
//
// The file stays a QSettings INI file: QSettings writes and reads its text, this part only decides
// which bytes QSettings gets to see and when its output may replace the store.

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace selvio::presets {

// Text keys of one INI group, for which a hand-typed unquoted comma is part of the text.
struct TextKeys {
    QString group;
    QSet<QString> keys;
};

// What the store's owner knows about its file.
struct StoreRules {
    TextKeys textKeys;
    // The values of the file (read by QSettings, no group entered) that the owner cannot use, one
    // reason each; a file with any is kept as a backup before it is written over.
    std::function<QStringList(const QSettings&)> unusableValues;
};

// The bytes of a store file made readable for QSettings. For a file as QSettings writes it, text
// is the file itself and problems is empty.
struct RepairedText {
    QByteArray text;
    // Why the file could not be read as it stands, one reason per kind, for the backup's log line.
    QStringList problems;
    // False when text differs from the file (a repair, or commas protected).
    bool unchanged = true;
};

// Reads the file line by line as QSettings splits it, and repairs what would make QSettings lose
// more than the line it is on:
// - a double quote that is not closed on its line would swallow every line after it: it is read
//   as the character itself;
// - a backslash at the very end of a line would join the next line to it: it is dropped;
// - a line that is not valid UTF-8 is read as Windows-1253, the Greek code page of the desktop
//   that such legacy files come from; every byte maps to its own character, so nothing is lost;
// - an unquoted comma in one of textKeys' values would split it into a list: it is kept as text.
RepairedText repairStoreText(QByteArrayView raw, const TextKeys& textKeys);

// A QSettings reading of the repaired text of a store, from a temporary copy kept alive with it.
struct RepairedReading {
    std::unique_ptr<QTemporaryFile> copy;
    std::unique_ptr<QSettings> settings;
};
// nullopt when the store at path needs no repair (or is missing or unreadable, which QSettings
// handles as it always has): QSettings then reads the file itself.
std::optional<RepairedReading> readRepairedStore(const QString& path, const TextKeys& textKeys);

// Replaces the store at path with its current contents plus values (full keys "Group/Key"), so
// that on any failure the file stays byte for byte as it was:
// - leftovers of an interrupted save beside it are removed first;
// - its lock is taken, or after about a second taken over (a lock of a run that died, a lock of
//   another host, anything that is not a lock file);
// - when the store has problems (repairStoreText, a QSettings format error, rules.unusableValues),
//   it is first kept as backupPath(path), replacing an earlier backup;
// - the new text is written by QSettings beside it, read back and compared, flushed to disk, and
//   renamed over the store, and the folder is flushed too.
// Returns the reason when the store was not replaced; the caller reports it.
std::optional<QString> saveStore(const QString& path,
                                 const QList<std::pair<QString, QString>>& values,
                                 const StoreRules& rules);

// Where a store that could not be read fully is kept before the first save writes over it.
QString backupPath(const QString& storePath);

}  // namespace selvio::presets
