#include "component/sound_loader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace selvio {

namespace {

// A worker with nothing to do for this long ends, unless it is the last one.
constexpr auto kIdleEnd = std::chrono::seconds(10);

}  // namespace

struct SoundLoader::Shared {
    mutable std::mutex mutex;
    std::condition_variable jobReady;   // a job or the end, for the workers
    std::condition_variable delivered;  // a result for waitFor
    std::deque<LoadJob> urgent;
    std::deque<LoadJob> background;
    std::vector<QString> running;
    bool backgroundRunning = false;
    std::vector<LoadResult> results;
    bool told = false;  // the GUI thread was notified of the results waiting
    int threads = 0;
    int idle = 0;
    bool closed = false;
    Notify notify;

    bool runnable() const { return !urgent.empty() || (!background.empty() && !backgroundRunning); }
    std::size_t runnableCount() const {
        return urgent.size() + (!background.empty() && !backgroundRunning ? 1 : 0);
    }
    bool queued(const QString& path) const {
        const auto named = [&path](const LoadJob& job) { return job.path == path; };
        return std::any_of(urgent.begin(), urgent.end(), named) ||
               std::any_of(background.begin(), background.end(), named);
    }

    static void runWorker(const std::shared_ptr<Shared>& self);
    void spawnIfNeeded(const std::shared_ptr<Shared>& self);
};

namespace {

bool measuringDue(const Sound& sound, const LoadJob& job) {
    return job.measure && !sound.loudness && (!sound.streamed || job.measureStreamed);
}

}  // namespace

std::shared_ptr<const Sound> readSound(const LoadJob& job) {
    const auto stamp = stampOf(job.path);
    if (!stamp) return nullptr;
    const bool fresh =
        job.cached && job.cached->stamp == *stamp && job.cached->format == job.format;
    if (fresh && !measuringDue(*job.cached, job)) return job.cached;
    auto sound =
        fresh ? std::optional<Sound>(*job.cached) : decodeSound(job.path, job.format, job.limits);
    if (!sound) return nullptr;
    if (measuringDue(*sound, job)) sound->loudness = measureLoudness(*sound);
    return std::make_shared<const Sound>(std::move(*sound));
}

// Worker thread. The lock guards the lists only: the file is read with it released.
void SoundLoader::Shared::runWorker(const std::shared_ptr<Shared>& self) {
    Shared& s = *self;
    std::unique_lock lock(s.mutex);
    while (!s.closed) {
        ++s.idle;
        const bool woken =
            s.jobReady.wait_for(lock, kIdleEnd, [&s] { return s.closed || s.runnable(); });
        --s.idle;
        if (s.closed) break;
        if (!woken) {
            if (s.threads > 1) break;
            continue;
        }
        const bool fromBackground = s.urgent.empty();
        std::deque<LoadJob>& lane = fromBackground ? s.background : s.urgent;
        LoadJob job = std::move(lane.front());
        lane.pop_front();
        if (fromBackground) s.backgroundRunning = true;
        s.running.push_back(job.path);
        lock.unlock();
        LoadResult result{job.path, readSound(job)};
        job.cached.reset();
        lock.lock();
        s.running.erase(std::find(s.running.begin(), s.running.end(), job.path));
        if (fromBackground) s.backgroundRunning = false;
        if (s.closed) break;
        s.results.push_back(std::move(result));
        s.delivered.notify_all();
        if (!s.told && s.notify) {
            s.told = true;
            s.notify();
        }
        // The next background job may go on any worker.
        if (fromBackground && !s.background.empty()) s.jobReady.notify_one();
    }
    --s.threads;
}

void SoundLoader::Shared::spawnIfNeeded(const std::shared_ptr<Shared>& self) {
    if (runnableCount() <= static_cast<std::size_t>(idle) || threads >= kMaxThreads) return;
    ++threads;
    std::thread(&Shared::runWorker, self).detach();
}

SoundLoader::SoundLoader(Notify notify) : shared_(std::make_shared<Shared>()) {
    shared_->notify = std::move(notify);
}

SoundLoader::~SoundLoader() {
    const std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->notify = nullptr;
    shared_->urgent.clear();
    shared_->background.clear();
    shared_->results.clear();
    shared_->jobReady.notify_all();
}

void SoundLoader::request(LoadJob job, bool urgent) {
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    if (std::find(s.running.begin(), s.running.end(), job.path) != s.running.end()) return;
    const auto named = [&job](const LoadJob& queued) { return queued.path == job.path; };
    if (std::any_of(s.urgent.begin(), s.urgent.end(), named)) return;
    if (const auto waiting = std::find_if(s.background.begin(), s.background.end(), named);
        waiting != s.background.end()) {
        if (!urgent) return;
        s.background.erase(waiting);
    }
    (urgent ? s.urgent : s.background).push_back(std::move(job));
    s.spawnIfNeeded(shared_);
    s.jobReady.notify_one();
}

void SoundLoader::assignBackground(std::vector<LoadJob> jobs) {
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    s.background.clear();
    for (LoadJob& job : jobs) {
        if (std::find(s.running.begin(), s.running.end(), job.path) != s.running.end() ||
            s.queued(job.path))
            continue;
        s.background.push_back(std::move(job));
    }
    s.spawnIfNeeded(shared_);
    s.jobReady.notify_one();
}

std::vector<LoadResult> SoundLoader::take() {
    const std::lock_guard lock(shared_->mutex);
    shared_->told = false;
    return std::exchange(shared_->results, {});
}

std::optional<LoadResult> SoundLoader::waitFor(const QString& path,
                                               std::chrono::milliseconds timeout) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    const auto named = [&path](const LoadResult& result) { return result.path == path; };
    if (!s.delivered.wait_for(
            lock, timeout, [&] { return std::any_of(s.results.begin(), s.results.end(), named); }))
        return std::nullopt;
    const auto found = std::find_if(s.results.begin(), s.results.end(), named);
    LoadResult result = std::move(*found);
    s.results.erase(found);
    return result;
}

bool SoundLoader::idle() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->urgent.empty() && shared_->background.empty() && shared_->running.empty() &&
           shared_->results.empty();
}

int SoundLoader::threads() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->threads;
}

}  // namespace selvio
