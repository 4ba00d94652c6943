#pragma once
// The played log's writer: finished plays handed over by the GUI thread are written, one line
// each, by a thread of its own, so that a full disk, a folder that went away or a share that
// stopped answering never holds up a sound, a press or the close.
//
// Each line goes out in one write(2) as soon as its play is handed over, the day's file opened
// for it and closed again: a kill loses no play that ended before it, and a folder that comes
// back (a share remounted, a folder made again) is written to again with the next line. A line
// that cannot be written is lost alone, and said on standard error, at most once a second.

#include "base/once_per_second.h"
#include "playlog/played_line.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

namespace selvio::playlog {

class PlayedWriter {
public:
    // Plays that may wait for the writer (while a share stalls): some hours of a busy studio.
    static constexpr std::size_t kCapacity = 1000;
    // How long the close gives the writer to write what waits, before it leaves without it.
    static constexpr std::chrono::milliseconds kCloseWait{500};

    // Writes into folder, which must exist: it is never made, so that lines never go to the
    // empty mount point of a share that is not mounted. Whether it can be written is looked at
    // once by the writer at start, and said on standard error if not.
    explicit PlayedWriter(QString folder);
    // Gives the writer kCloseWait to write the plays that wait; a writer still held by the disk
    // then is left to finish (or not) on its own.
    ~PlayedWriter();
    PlayedWriter(const PlayedWriter&) = delete;
    PlayedWriter& operator=(const PlayedWriter&) = delete;

    const QString& folder() const { return folder_; }

    // Hands a finished play to the writer; never waits on the disk. False when kCapacity plays
    // already wait: this one is lost, and said on standard error.
    bool add(PlayedRecord record);

    // Whether the writer has looked at the folder and written, or failed to write, every play
    // handed over so far.
    bool idle() const;

private:
    struct Shared;
    // The writer's thread.
    static void writePlays(const std::shared_ptr<Shared>& shared, const QString& folder);

    QString folder_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    OncePerSecond fullReports_;  // plays lost because too many waited
};

// Writes one record into its day's file in folder (the day its play ended, in local time: a
// play crossing midnight goes into the file of the day it ended, when its line is written). The
// header goes first into a new or empty file. Returns the reason it failed; empty when written.
// A line only partly written is cut off again, so that the file holds whole lines only.
QString writeRecord(const QString& folder, const PlayedRecord& record);

}  // namespace selvio::playlog
