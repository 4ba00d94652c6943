#include "component/sound_supply.h"

#include "base/error_line.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace selvio {

SoundSupply::SoundSupply(std::function<void()> openDevice) : openDevice_(std::move(openDevice)) {
    // The loaders' workers hand their results to the GUI thread through the event loop.
    loader_ = std::make_unique<SoundLoader>(
        [this] { QMetaObject::invokeMethod(this, &SoundSupply::onLoaded, Qt::QueuedConnection); });
    measurer_ = std::make_unique<SoundLoader>(
        [this] { QMetaObject::invokeMethod(this, &SoundSupply::onMeasured, Qt::QueuedConnection); },
        SoundLoader::Priority::Lowest);
}

SoundSupply::~SoundSupply() {
    // Waits for no worker (one may be stuck on a stalled file for good); from here on, none
    // calls back.
    loader_.reset();
    measurer_.reset();
}

void SoundSupply::setTarget(std::optional<double> target, const QString& measureCacheFile) {
    target_ = target;
    const QString file = target ? measureCacheFile : QString();
    if (file.isEmpty())
        known_.reset();
    else if (!known_ || known_->file() != file)
        known_ = std::make_shared<MeasureCache>(file);
}

void SoundSupply::setFormat(const DeviceFormat& format) {
    const DeviceFormat previous = format_;
    format_ = format;
    cache_.setFormat(format_);
    if (format_ != previous && !cache_.named().isEmpty())
        QTimer::singleShot(0, this, [this] { preload(cache_.named()); });
}

SupplyStats SoundSupply::stats() const {
    SupplyStats stats;
    stats.cacheBytes = cache_.bytes();
    stats.cachedCount = cache_.count();
    stats.idle = !preloadDue_ && loader_->idle() && measurer_->idle();
    stats.measureCacheSettled = !known_ || known_->settled();
    stats.preparing = !waiting_.empty();
    stats.loaderThreads = loader_->threads();
    return stats;
}

// ---- sounds read ahead and for a press ---------------------------------------------------------

void SoundSupply::preload(const QStringList& paths) {
    if (!preloadDue_) QTimer::singleShot(0, this, &SoundSupply::startPreload);
    preloadDue_ = paths;
}

void SoundSupply::startPreload() {
    if (!preloadDue_) return;
    const QStringList paths = *std::exchange(preloadDue_, std::nullopt);
    // The device is opened now, at start-up, so that the first press finds it running and the
    // sounds are decoded for the format it really gave. Without a device the sounds are decoded
    // for the format asked of it, and a later OpenFile tries the device again. The set is taken
    // only afterwards: the sounds are read below for the device's format, not twice.
    openDevice_();
    cache_.setNamed(paths);
    // Every file is checked on a worker: a cached sound that is still fresh comes back as it is.
    std::vector<LoadJob> jobs;
    QStringList queued;
    for (const QString& path : paths) {
        if (queued.contains(path)) continue;
        queued << path;
        // Measured apart, once read (see measureLater), unless measured before.
        LoadJob job = jobFor(path);
        job.waitForKnown = true;
        jobs.push_back(std::move(job));
    }
    loader_->assignBackground(std::move(jobs));
}

bool SoundSupply::prepare(const QString& path, QObject* context,
                          std::function<void(bool ready)> then) {
    const auto same = [context](const Waiter& waiter) { return waiter.context == context; };
    if (const auto found = waiting_.find(path);
        found != waiting_.end() && std::any_of(found->second.begin(), found->second.end(), same))
        return false;
    // Opening the device touches no file; the sound is then read for the format it gave.
    openDevice_();
    waiting_[path].push_back(Waiter{context, std::move(then)});
    loader_->request(jobFor(path), true);
    return true;
}

// A press's job measures nothing: the press plays as soon as the sound is read, measured or not.
// Figures measured before are taken.
LoadJob SoundSupply::jobFor(const QString& path) const {
    LoadJob job{path, format_, limits_, cache_.peek(path)};
    job.known = known_;
    return job;
}

void SoundSupply::onLoaded() {
    for (LoadResult& result : loader_->take()) deliver(std::move(result));
}

// GUI thread: a sound read by a worker enters the cache, and those waiting for it are called.
void SoundSupply::deliver(LoadResult result) {
    if (result.sound && result.sound->format != format_) {
        // Read for a device since replaced by one of another format: read it again for this one.
        if (waiting_.count(result.path) != 0) loader_->request(jobFor(result.path), true);
        return;
    }
    if (result.sound) {
        cache_.insert(result.sound);
        measureLater(result.sound);
    }
    const auto found = waiting_.find(result.path);
    if (found == waiting_.end()) return;
    const std::vector<Waiter> waiters = std::move(found->second);
    waiting_.erase(found);
    prepared_ = result.sound;
    for (const Waiter& waiter : waiters) {
        if (waiter.context) waiter.then(result.sound != nullptr);
    }
    prepared_.reset();
}

std::shared_ptr<const Sound> SoundSupply::soundFor(const QString& path) {
    if (prepared_ && prepared_->path == path && prepared_->format == format_) return prepared_;
    return cache_.load(path, limits_);
}

// With a target, every sound read (ahead, or for a press) and not measured before is measured by
// the measurer, whose workers run at the lowest priority: reading ahead (one file at a time) goes
// on at its own pace while the sounds already read are measured on the other core, and a press
// never waits behind either. A sound counts as ready once measured. The figures are kept in the
// measure cache's file, so that the next start knows them at once.
//
// A streamed sound is measured by reading the whole file, a few seconds for a long one; it starts
// only when no whole sound waits to be measured. A press that comes before a sound's figures
// plays it at once, at its own level (unity gain) for the whole of its play (see the engine's
// open); the next press plays it at the target.
void SoundSupply::measureLater(const std::shared_ptr<const Sound>& sound) {
    if (!target_ || sound->loudness) return;
    LoadJob job{sound->path, format_, limits_, sound};
    job.measure = true;
    job.measureStreamed = true;
    job.known = known_;
    job.waitForKnown = true;
    measurer_->request(std::move(job), !sound->streamed);
}

// GUI thread: a sound with its figures takes the place of the cached copy it measured, unless the
// file has been read anew since.
void SoundSupply::onMeasured() {
    for (LoadResult& result : measurer_->take()) {
        if (!result.sound || !result.sound->loudness || result.sound->format != format_) continue;
        const auto current = cache_.peek(result.path);
        if (current && current->stamp != result.sound->stamp) continue;
        cache_.insert(result.sound);
    }
}

bool SoundSupply::ready(const QString& path) const {
    if (!cache_.fresh(path)) return false;
    return !target_ || believedLoudness(*cache_.peek(path)).has_value();
}

bool SoundSupply::measured(const QString& path) const {
    return cache_.fresh(path) && believedLoudness(*cache_.peek(path)).has_value();
}

// ---- figures the sound belies ------------------------------------------------------------------
//
// The figures kept in the cache's file are believed as they are, and a file made to look whole
// (edited by hand with its checksum made anew, restored from another machine) can hold figures
// that lie: a true peak far below the sound's would have it raised over full scale at every
// play. So the engine holds the peaks heard of each run against its figures, and a sound heard
// louder than its true peak lets the figures go here, from the cache's file too, and is measured
// again; until then it plays at its own level. Its own figures are never so doubted again.

bool SoundSupply::believed(const Sound& sound) const {
    return std::none_of(falseFigures_.begin(), falseFigures_.end(),
                        [&sound](const std::weak_ptr<const Sound>& doubted) {
                            return doubted.lock().get() == &sound;
                        });
}

std::optional<Loudness> SoundSupply::believedLoudness(const Sound& sound) const {
    return believed(sound) ? sound.loudness : std::nullopt;
}

void SoundSupply::measureAgain(const std::shared_ptr<const Sound>& sound, double heardPeakDb) {
    const MeasureKey key = measureKeyOf(*sound);
    if (std::find(measuredAgain_.begin(), measuredAgain_.end(), key) != measuredAgain_.end())
        return;
    measuredAgain_.push_back(key);
    std::erase_if(falseFigures_, [](const auto& doubted) { return doubted.expired(); });
    falseFigures_.push_back(sound);
    if (known_) known_->drop(key);
    if (falseFigureLines_.allow())
        errorLine(
            "%s: heard peaking at %.1f dBFS, over the true peak of %.1f dBTP its kept "
            "figures give; they are dropped and the sound measured again",
            qPrintable(sound->path), heardPeakDb, sound->loudness->truePeak);
    LoadJob job{sound->path, format_, limits_, sound};
    job.measure = true;
    job.measureStreamed = true;
    job.measureAgain = true;
    job.known = known_;
    measurer_->request(std::move(job), !sound->streamed);
}

}  // namespace selvio
