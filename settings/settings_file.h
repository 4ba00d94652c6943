#pragma once
// The program's settings file: one QSettings INI file per user, each feature in a group of its own
// ("UserPresets", "Output", ...), every value a text. Everything that reads or writes it goes
// through here: one reading that repairs hand-edited text, one save that never leaves the file
// worse than it was. Its keys and the readers of their values are in values.h.

#include "settings/folder.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace selvio::settings {

// The per-user settings file: $XDG_CONFIG_HOME/<kApplication>/<kApplication>.conf, by the rule
// of folder.h.
QString filePath();

// Where a file that could not be read fully is kept before the first save writes over it.
QString backupPath(const QString& path);

// The whole file as it is now, read through the repair of hand-edited text (text_repair.h); no
// group entered. System-wide fallbacks are off: the file is the user's alone.
class Reading {
public:
    Reading();
    // The same for the file at path.
    explicit Reading(const QString& path);
    const QSettings& settings() const;

private:
    // The repaired text in a temporary copy, kept alive as long as QSettings reads it.
    std::unique_ptr<QTemporaryFile> copy_;
    std::unique_ptr<QSettings> settings_;
};

// One change: a full key "Group/Key" (Key::full() in values.h) and its new text; std::nullopt
// removes the key.
using Change = std::pair<QString, std::optional<QString>>;

// Why values that a save is about to keep cannot be used by their owner, one reason each (the file
// as QSettings reads it, no group entered). A file with any is kept as a backup before it is
// written over, since the owner is about to write its own values over them.
using UnusableValues = std::function<QStringList(const QSettings&)>;

// The one safe save of the file, leaving every other key as it is. True when the file was replaced.
// A failure is reported on standard error (at most a line a second), and so is a text that the
// format cannot hold as it is: it is saved as QSettings gives it back.
bool save(const QList<Change>& changes, const UnusableValues& unusable = {});

// The save of the file at path, without the report: the reason when it was not replaced.
// keysChanged receives the keys whose text reads back otherwise than it was given.
std::optional<QString> saveFile(const QString& path, const QList<Change>& changes,
                                const UnusableValues& unusable, QStringList* keysChanged = nullptr);

}  // namespace selvio::settings
