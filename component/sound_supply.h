#pragma once
// The sounds the engine plays, got ready apart from its playing: decoded sounds are kept in a
// SoundCache; a SoundLoader reads files (for a press, and the button sounds ahead) off the GUI
// thread; a second one, at the lowest priority, measures them for a loudness target, with their
// figures kept between starts in the measure cache's file. The supply hands a sound read for a
// press to those waiting for it, and lets go of figures that the peaks heard of a sound belie.
//
// Threads: everything public here runs on the GUI thread; the loaders' workers run on threads of
// their own and hand their results over through the event loop.

#include "base/once_per_second.h"
#include "component/loudness.h"
#include "component/measure_cache.h"
#include "component/output/audio_source.h"
#include "component/sound.h"
#include "component/sound_cache.h"
#include "component/sound_loader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace selvio {

// What the supply holds and does, for tests and the benchmark.
struct SupplyStats {
    std::size_t cacheBytes = 0;
    std::size_t cachedCount = 0;
    // The loaders have nothing left to read, measure or hand over, and no preload is due.
    bool idle = true;
    // The figures measured are kept in their file (or there is none to keep them in).
    bool measureCacheSettled = true;
    // A caller of prepare waits for its sound.
    bool preparing = false;
    // The loader's worker threads alive now, those stuck on a stalled file included.
    int loaderThreads = 0;
};

class SoundSupply : public QObject {
    Q_OBJECT
public:
    // openDevice is called before sounds are read ahead or for a press, so that they are read
    // for the format of the device it opens (and told through setFormat).
    explicit SoundSupply(std::function<void()> openDevice);
    ~SoundSupply() override;

    // The loudness every sound is brought to, or none; and the file its figures are kept in
    // between starts, or none. The figures' file is read from the moment it is named, on a
    // thread of its own: at start-up long before the window asks for the sounds.
    void setTarget(std::optional<double> target, const QString& measureCacheFile);
    // The format sounds are read for: the device's. A device of another format makes the cached
    // sounds useless: they are read again for it.
    void setFormat(const DeviceFormat& format);
    // Lets a test shorten what counts as a long, streamed file.
    void setDecodeLimits(const DecodeLimits& limits) { limits_ = limits; }
    const DecodeLimits& decodeLimits() const { return limits_; }

    // Opens the device and reads the sounds at paths into the cache on the loader's workers, both
    // from the event loop: at start-up the window asks once it has been painted, well before an
    // operator can reach a button. Sounds cached earlier but no longer named go first
    // when the budget runs short.
    void preload(const QStringList& paths);

    // Gets the sound of path ready without touching the disk on the GUI thread: a worker checks
    // the file and, unless the cache holds it as it is on disk now, decodes it. Then calls
    // then(ready) on the GUI thread, from the event loop, ready false when the file cannot be
    // read as a sound; inside then, the engine's open() of path uses that very sound and touches
    // no disk. The GUI thread never waits for the worker: on a local disk the answer comes within
    // a millisecond or so, a stalled file delays only its own sound, and then never runs if
    // context is destroyed first. Returns false, dropping then, while context already waits for
    // path: a press repeated meanwhile starts the sound only once.
    bool prepare(const QString& path, QObject* context, std::function<void(bool ready)> then);

    // The sound to load for path: the one just prepared, else the cache's (which stats the
    // file, and reads it when the cache does not hold it as it is on disk now).
    std::shared_ptr<const Sound> soundFor(const QString& path);
    // The cache's sound for path, read again when it is not fresh or not of the format now.
    std::shared_ptr<const Sound> load(const QString& path) { return cache_.load(path, limits_); }

    // True when the sound of path is ready for a press: cached as it is on disk now and, with a
    // loudness target, measured (a streamed one too). Reads the disk (a stat).
    bool ready(const QString& path) const;
    // True when the sound of path is cached as it is on disk now, with its figures.
    bool measured(const QString& path) const;
    // The sound's figures, unless its peaks heard have belied them.
    std::optional<Loudness> believedLoudness(const Sound& sound) const;
    // The sound was heard peaking at heardPeakDb (its gain taken off), over the true peak its
    // figures give: the figures go (from the cache's file too) and the sound is measured again;
    // until then it plays at its own level. Figures measured so are never doubted again.
    void measureAgain(const std::shared_ptr<const Sound>& sound, double heardPeakDb);

    const SoundCache& cache() const { return cache_; }
    SupplyStats stats() const;

private:
    // A caller of prepare waiting for its sound.
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(bool)> then;
    };

    void startPreload();
    LoadJob jobFor(const QString& path) const;
    void onLoaded();
    void deliver(LoadResult result);
    void measureLater(const std::shared_ptr<const Sound>& sound);
    void onMeasured();
    bool believed(const Sound& sound) const;

    std::function<void()> openDevice_;
    std::optional<double> target_;
    DeviceFormat format_;  // the device's, or before one opened the one asked of it
    DecodeLimits limits_;
    SoundCache cache_;
    std::unique_ptr<SoundLoader> loader_;
    // Measures the sounds read ahead, apart from the loader and at the lowest priority, so that
    // neither reading ahead nor a press waits behind measuring.
    std::unique_ptr<SoundLoader> measurer_;
    // The figures measured before, with a target and a file to keep them in; else null.
    std::shared_ptr<MeasureCache> known_;
    // Sounds whose figures, taken from the cache's file, their peaks heard belied: each plays at
    // its own level until it is measured again. And the figures measured so this run, which are
    // not doubted again.
    std::vector<std::weak_ptr<const Sound>> falseFigures_;
    std::vector<MeasureKey> measuredAgain_;
    OncePerSecond falseFigureLines_;
    std::unordered_map<QString, std::vector<Waiter>> waiting_;
    // The sound just read for the waiters being called: their open() takes it without a stat.
    std::shared_ptr<const Sound> prepared_;
    std::optional<QStringList> preloadDue_;  // the set a preload will read when the event loop runs
};

}  // namespace selvio
