#include "playlog/played_log.h"

#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>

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
    const QString folder = storedPlayedFolder(file).trimmed();
    if (folder.isEmpty()) return nullptr;
    return std::make_unique<PlayedLog>(folder);
}

void PlayedLog::started(int slot, int button, const QString& caption, const QString& file,
                        Started by) {
    ended(slot, Ended::Replaced);
    playing_[slot] = Play{button,
                          caption,
                          file,
                          by,
                          QDateTime::currentDateTimeUtc(),
                          std::chrono::steady_clock::now(),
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
    writer_.add(PlayedRecord{play.start, QDateTime::currentDateTimeUtc(), play.button, play.caption,
                             play.file, play.by, play.ending.value_or(how),
                             heardSeconds(play, std::chrono::steady_clock::now())});
}

double PlayedLog::heardSeconds(const Play& play, std::chrono::steady_clock::time_point end) {
    return std::chrono::duration<double>(end - play.heardFrom).count();
}

}  // namespace selvio::playlog
