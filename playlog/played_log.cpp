/*
 * Keeps the played-log folder in the settings and holds one open Play per slot until it ends, when
 * it becomes a PlayedRecord queued on the writer. started first closes any play the slot still
 * had, ending marks how the open play will end, and ended removes it and queues its record.
 */
#include "playlog/played_log.h"

#include "base/steady_clock.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace selvio::playlog {

QString storedPlayedFolder(const QSettings& file) {
    return settings::readText(file, kPlayedFolder, QString(), "no played log");
}

QString storedPlayedFolder() { return storedPlayedFolder(settings::Reading().settings()); }

bool storePlayedFolder(const QString& folder) {
    // Kept absolute: the program is started from other folders than the one the option was
    // given in.
    return settings::save(
        {{kPlayedFolder.full(), folder.isEmpty() ? std::nullopt
                                                 : std::optional<QString>(QDir::cleanPath(
                                                       QFileInfo(folder).absoluteFilePath()))}});
}

PlayedLog::PlayedLog(QString folder) : writer_(std::move(folder)) {}

std::unique_ptr<PlayedLog> PlayedLog::fromSettings(const QSettings& file) {
    // A folder of only spaces counts as none, so no log is made.
    const QString folder = storedPlayedFolder(file).trimmed();
    if (folder.isEmpty()) return nullptr;
    return std::make_unique<PlayedLog>(folder);
}

void PlayedLog::started(int slot, int button, const QString& caption, const QString& file,
                        Started by, std::int64_t heardNs) {
    // A play still on the slot is recorded as replaced, unless ending() already gave it another
    // end.
    ended(slot, Ended::Replaced);
    const std::int64_t now = steadyNowNs();
    // A start of 0 or in the past counts as now; one 2 s ahead moves the UTC start 2000 ms later.
    const std::int64_t from = std::max(heardNs, now);
    playing_[slot] = Play{button,
                          caption,
                          file,
                          by,
                          QDateTime::currentDateTimeUtc().addMSecs((from - now) / 1'000'000),
                          from,
                          std::nullopt};
}

void PlayedLog::ending(int slot, Ended how) {
    const auto play = playing_.find(slot);
    if (play != playing_.end() && !play->second.ending) play->second.ending = how;
}

void PlayedLog::ended(int slot, Ended how) {
    const auto found = playing_.find(slot);
    if (found == playing_.end()) return;
    const Play play = std::move(found->second);
    playing_.erase(found);
    const QDateTime end = QDateTime::currentDateTimeUtc();
    // Ended before its placed start was heard: it starts and ends then, heard not at all.
    writer_.add(PlayedRecord{std::min(play.start, end), end, play.button, play.caption, play.file,
                             play.by, play.ending.value_or(how),
                             heardSeconds(play, steadyNowNs())});
}

double PlayedLog::heardSeconds(const Play& play, std::int64_t endNs) {
    return static_cast<double>(endNs - play.heardFromNs) / 1e9;
}

}  // namespace selvio::playlog
