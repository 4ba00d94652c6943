#pragma once
// The played log, opt-in: a record of every play the studio aired, for the proof of play a
// station owes. The window says when a sound starts on a slot and how it ends; each finished play
// becomes one line of the day's CSV file (played_line.h) in the folder the settings name, written
// off the GUI thread (played_writer.h). With no folder set there is no log: nothing is written.

#include "playlog/played_line.h"
#include "playlog/played_writer.h"
#include "settings/values.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace selvio::playlog {

// The group's keys.
inline constexpr auto kLogGroup = "Log";
// The folder the daily files go into; absent or empty: no log.
inline constexpr settings::Key kPlayedFolder{kLogGroup, "PlayedFolder"};

// The stored folder; empty when none is set.
QString storedPlayedFolder(const QSettings& file);
QString storedPlayedFolder();
// Stores the folder, made absolute against the current folder; the empty text removes it, and
// with it the log. False when the settings file cannot be written.
bool storePlayedFolder(const QString& folder);

// The plays of the window's slots, on the GUI thread. Nothing here touches the disk.
class PlayedLog {
public:
    explicit PlayedLog(QString folder);

    // The log the settings ask for; none when they name no folder.
    static std::unique_ptr<PlayedLog> fromSettings(const QSettings& file);

    const QString& folder() const { return writer_.folder(); }
    const PlayedWriter& writer() const { return writer_; }

    // A sound started on slot, to be heard from heardNs on (steady clock, as steadyNowNs() reads
    // it: a start placed on a time to come) or, with 0, from now. A play the slot still had is
    // over: replaced, unless its end was already told by ending().
    void started(int slot, int button, const QString& caption, const QString& file, Started by,
                 std::int64_t heardNs = 0);
    // The slot's play is being ended that way; its end comes later (once a stop or a fade is
    // heard). The first way told is kept: a sound being stopped when another press takes its
    // slot, or a STOP pressed during its fade, ends as first told.
    void ending(int slot, Ended how);
    // The slot's play is over now: as ending() told, else how. Nothing when the slot has none.
    void ended(int slot, Ended how);

private:
    struct Play {
        int button = 0;
        QString caption;
        QString file;
        Started by = Started::Mouse;
        QDateTime start;  // UTC: no time zone is looked up on the GUI thread
        std::int64_t heardFromNs = 0;
        std::optional<Ended> ending;
    };

    // How long a play was heard, the one place that says it: for now the steady clock between
    // its start (as placed) and its end as the window saw it.
    static double heardSeconds(const Play& play, std::int64_t endNs);

    std::map<int, Play> playing_;  // by slot
    PlayedWriter writer_;
};

}  // namespace selvio::playlog
