#pragma once
// Reads sounds off the GUI thread. Each job checks the file (a stat) and decodes it unless the
// copy the cache already holds is still fresh; the result goes back to the GUI thread.
//
// A file on a stalled share or a slow stick can hold a worker in the kernel for as long as the
// share stalls, and nothing can interrupt it there. So the pool grows whenever a job finds every
// worker busy (a stalled file delays only its own sound), and no worker is ever waited for: they
// are detached and share with the loader only a block of state that the last of them frees. A
// worker still stuck when the program ends is left to the kernel.
//
// Each file system the files lie on (told by the mount table, without touching the file) runs
// at most kPerDevice jobs at once, and one with nothing running always gets a worker: a stalled
// share holds a few workers, never all of them, and a sound on the local disk still loads.
//
// Two kinds of job: urgent ones (a press waits for them) run before background ones (the button
// sounds read ahead), and background jobs run one at a time on each file system, so reading
// ahead from the local disk never takes both cores.

#include "component/measure_cache.h"
#include "component/sound.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace selvio {

struct LoadJob {
    QString path;
    DeviceFormat format;
    DecodeLimits limits;
    std::shared_ptr<const Sound> cached;  // the cache's copy: taken as it is when still fresh
    // Measure the loudness of a sound held whole (quick: its samples are in memory); and with
    // measureStreamed of a streamed one too, which reads the whole file.
    bool measure = false;
    bool measureStreamed = false;
    // The figures measured before: a sound found there is not measured again, and one measured
    // is kept there. With waitForKnown the job waits for the cache's file to be read (see
    // MeasureCache::find); a press's job never does.
    std::shared_ptr<MeasureCache> known{};
    bool waitForKnown = false;
    // The figures the sound has, from the cache's file, were found false: with measure, it is
    // measured anew, neither they nor the cache's taken.
    bool measureAgain = false;
};

// How long a job with waitForKnown waits for the figures' file at most: it is read within a
// millisecond or so, unless the cache folder lies on a share that stalls.
inline constexpr std::chrono::milliseconds kKnownWait{1000};

struct LoadResult {
    QString path;
    std::shared_ptr<const Sound> sound;  // null when the file cannot be read as a sound
};

// Any thread: what one job does. Reads the disk.
std::shared_ptr<const Sound> readSound(const LoadJob& job);
// The key its figures are kept under in a MeasureCache. Touches no disk.
MeasureKey measureKeyOf(const Sound& sound);
// Any thread: how many sounds readSound measured in this process so far (for tests).
int soundsMeasured();

// The file system a path lies on, as the mount table names it ("major:minor"), found from the
// path's text alone: the disk is not touched, so a stalled share cannot hold the caller. A path
// reached through a link into another file system counts as the link's. Empty when unknown.
class MountTable {
public:
    MountTable();  // reads the table now
    QString deviceOf(const QString& path) const;

private:
    std::vector<std::pair<QString, QString>> mounts_;  // mount point, device
};

class SoundLoader {
public:
    // Runs on a worker after it queued a result that the GUI thread has not been told of yet; it
    // must wake the GUI thread, which then calls take(). Runs with the loader's lock held, and
    // never once the loader is destroyed.
    using Notify = std::function<void()>;

    // How the workers share the CPU with the rest of the program.
    enum class Priority {
        Normal,
        // Nice 19: the workers run on what the other threads leave, for long work that nothing
        // waits for (measuring a whole streamed file) and that must not slow reading ahead.
        Lowest,
    };

    explicit SoundLoader(Notify notify, Priority priority = Priority::Normal);
    // Drops every job not started and every result not taken; waits for no worker.
    ~SoundLoader();
    SoundLoader(const SoundLoader&) = delete;
    SoundLoader& operator=(const SoundLoader&) = delete;

    // GUI thread. A path already running or queued is not queued again: its one result answers
    // every request. An urgent request for a path waiting in the background lane moves it ahead.
    void request(LoadJob job, bool urgent);
    // GUI thread: replaces the background jobs that have not started.
    void assignBackground(std::vector<LoadJob> jobs);
    // GUI thread: the results queued since the last call.
    std::vector<LoadResult> take();
    // True when no job waits or runs and no result waits to be taken.
    bool idle() const;
    // Worker threads alive now, stuck ones included.
    int threads() const;

    // Workers alive at most, beyond those a file system with no job running gets.
    static constexpr int kMaxThreads = 16;
    // Jobs running at once on one file system.
    static constexpr int kPerDevice = 4;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace selvio
