#include "component/sound_loader.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace selvio {

namespace {

// A worker with nothing to do for this long ends, unless it is the last one.
constexpr auto kIdleEnd = std::chrono::seconds(10);

struct Queued {
    LoadJob job;
    QString device;
};

struct Running {
    QString path;
    QString device;
    bool background = false;
};

// The mount table escapes a space, tab, newline and backslash in a mount point as \ooo.
QString unescapeMountPoint(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

}  // namespace

MountTable::MountTable() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return;
    // "36 35 98:0 /root /mount/point options ... - type source options"
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) continue;
        mounts_.emplace_back(unescapeMountPoint(fields[4]), QString::fromLatin1(fields[2]));
    }
}

QString MountTable::deviceOf(const QString& path) const {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString device;
    qsizetype longest = -1;
    for (const auto& [point, id] : mounts_) {
        const bool under = point == QLatin1String("/") || absolute == point ||
                           (absolute.startsWith(point) && absolute.at(point.size()) == u'/');
        // Later lines mount over earlier ones at the same point.
        if (under && point.size() >= longest) {
            longest = point.size();
            device = id;
        }
    }
    return device;
}

struct SoundLoader::Shared {
    mutable std::mutex mutex;
    std::condition_variable jobReady;  // a job or the end, for the workers
    std::deque<Queued> urgent;
    std::deque<Queued> background;
    std::vector<Running> running;
    std::vector<LoadResult> results;
    bool told = false;  // the GUI thread was notified of the results waiting
    int threads = 0;
    int idle = 0;  // workers waiting for a job, and those spawned that have not taken one yet
    bool closed = false;
    Notify notify;
    Priority priority = Priority::Normal;

    // Jobs running on one file system, and whether one of them is a background job.
    struct Load {
        int jobs = 0;
        bool background = false;
    };
    std::unordered_map<QString, Load> loads() const {
        std::unordered_map<QString, Load> load;
        for (const Running& job : running) {
            Load& on = load[job.device];
            ++on.jobs;
            on.background = on.background || job.background;
        }
        return load;
    }
    static bool admits(const Load& on, bool background) {
        return on.jobs < kPerDevice && !(background && on.background);
    }

    // The next job a worker may start: urgent before background, and among those a job on a file
    // system with nothing running first. Null when every queued job waits for its file system.
    std::deque<Queued>* next(std::deque<Queued>::iterator& job) {
        const auto load = loads();
        for (std::deque<Queued>* lane : {&urgent, &background}) {
            const bool fromBackground = lane == &background;
            auto admitted = lane->end();
            for (auto it = lane->begin(); it != lane->end(); ++it) {
                const auto found = load.find(it->device);
                if (found == load.end()) {
                    job = it;
                    return lane;
                }
                if (admitted == lane->end() && admits(found->second, fromBackground)) admitted = it;
            }
            if (admitted != lane->end()) {
                job = admitted;
                return lane;
            }
        }
        return nullptr;
    }
    bool startable() {
        std::deque<Queued>::iterator job;
        return next(job) != nullptr;
    }

    // How many queued jobs could start now, one worker each, and whether one of them is on a file
    // system with nothing running.
    std::pair<int, bool> startableCount() const {
        auto load = loads();
        int count = 0;
        bool onIdleDevice = false;
        for (const std::deque<Queued>* lane : {&urgent, &background}) {
            const bool fromBackground = lane == &background;
            for (const Queued& queued : *lane) {
                Load& on = load[queued.device];
                if (!admits(on, fromBackground)) continue;
                onIdleDevice = onIdleDevice || on.jobs == 0;
                ++on.jobs;
                on.background = on.background || fromBackground;
                ++count;
            }
        }
        return {count, onIdleDevice};
    }

    bool isRunning(const QString& path) const {
        return std::any_of(running.begin(), running.end(),
                           [&path](const Running& job) { return job.path == path; });
    }
    bool known(const QString& path) const {
        const auto named = [&path](const Queued& queued) { return queued.job.path == path; };
        return isRunning(path) || std::any_of(urgent.begin(), urgent.end(), named) ||
               std::any_of(background.begin(), background.end(), named);
    }

    static void runWorker(const std::shared_ptr<Shared>& self);
    void spawn(const std::shared_ptr<Shared>& self);
    void spawnIfNeeded(const std::shared_ptr<Shared>& self);
};

namespace {

std::atomic<int> g_measured{0};

bool measuringDue(const Sound& sound, const LoadJob& job) {
    return job.measure && (!sound.loudness || job.measureAgain) &&
           (!sound.streamed || job.measureStreamed);
}

// The figures of the sound: those known from before, else measured now when the job asks for it
// (and then kept with those known).
std::optional<Loudness> figuresFor(const Sound& sound, const LoadJob& job) {
    if (sound.loudness && !job.measureAgain) return sound.loudness;
    if (job.known && !job.measureAgain) {
        if (auto known = job.known->find(
                measureKeyOf(sound), job.waitForKnown ? kKnownWait : std::chrono::milliseconds(0)))
            return known;
    }
    if (!measuringDue(sound, job)) return std::nullopt;
    auto measured = measureLoudness(sound);
    g_measured.fetch_add(1, std::memory_order_relaxed);
    if (measured && job.known) job.known->add({measureKeyOf(sound), *measured});
    return measured;
}

}  // namespace

MeasureKey measureKeyOf(const Sound& sound) {
    return {QDir::cleanPath(QDir::current().absoluteFilePath(sound.path)), sound.stamp.size,
            sound.stamp.modifiedNs, sound.stamp.changedNs, sound.format};
}

std::shared_ptr<const Sound> readSound(const LoadJob& job) {
    const auto stamp = stampOf(job.path);
    if (!stamp) return nullptr;
    const bool fresh =
        job.cached && job.cached->stamp == *stamp && job.cached->format == job.format;
    if (fresh && !job.measureAgain &&
        (job.cached->loudness || (!job.known && !measuringDue(*job.cached, job))))
        return job.cached;
    auto sound = fresh ? std::optional<Sound>() : decodeSound(job.path, job.format, job.limits);
    if (!fresh && !sound) return nullptr;
    const auto figures = figuresFor(fresh ? *job.cached : *sound, job);
    if (fresh && !figures) return job.cached;
    // A cached sound is copied to take its figures: the one the cache holds may be playing.
    if (fresh) sound = *job.cached;
    sound->loudness = figures;
    return std::make_shared<const Sound>(std::move(*sound));
}

int soundsMeasured() { return g_measured.load(std::memory_order_relaxed); }

// Worker thread. The lock guards the lists only: the file is read with it released. The worker is
// counted idle from its spawn until it takes a job.
void SoundLoader::Shared::runWorker(const std::shared_ptr<Shared>& self) {
    Shared& s = *self;
    // Lowering a thread's own priority is always allowed; were it refused, the work would only
    // take its share of the CPU.
    if (s.priority == Priority::Lowest) (void)::setpriority(PRIO_PROCESS, ::gettid(), 19);
    std::unique_lock lock(s.mutex);
    while (!s.closed) {
        const bool woken =
            s.jobReady.wait_for(lock, kIdleEnd, [&s] { return s.closed || s.startable(); });
        if (s.closed) break;
        if (!woken) {
            if (s.threads > 1) break;
            continue;
        }
        std::deque<Queued>::iterator picked;
        std::deque<Queued>* lane = s.next(picked);
        const bool fromBackground = lane == &s.background;
        Queued queued = std::move(*picked);
        lane->erase(picked);
        --s.idle;
        s.running.push_back(Running{queued.job.path, queued.device, fromBackground});
        lock.unlock();
        LoadResult result{queued.job.path, readSound(queued.job)};
        queued.job.cached.reset();
        lock.lock();
        ++s.idle;
        s.running.erase(
            std::find_if(s.running.begin(), s.running.end(),
                         [&queued](const Running& job) { return job.path == queued.job.path; }));
        if (s.closed) break;
        s.results.push_back(std::move(result));
        if (!s.told && s.notify) {
            s.told = true;
            s.notify();
        }
        // A job that waited for this file system may go on any worker.
        s.jobReady.notify_all();
    }
    --s.idle;
    --s.threads;
}

void SoundLoader::Shared::spawn(const std::shared_ptr<Shared>& self) {
    ++threads;
    ++idle;
    std::thread(&Shared::runWorker, self).detach();
}

void SoundLoader::Shared::spawnIfNeeded(const std::shared_ptr<Shared>& self) {
    const auto [count, onIdleDevice] = startableCount();
    while (count > idle && threads < kMaxThreads) spawn(self);
    // Beyond the cap only for a file system with nothing running: the workers are stuck elsewhere.
    if (count > idle && onIdleDevice) spawn(self);
}

SoundLoader::SoundLoader(Notify notify, Priority priority) : shared_(std::make_shared<Shared>()) {
    shared_->notify = std::move(notify);
    shared_->priority = priority;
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
    QString device = MountTable().deviceOf(job.path);
    const std::lock_guard lock(s.mutex);
    const auto named = [&job](const Queued& queued) { return queued.job.path == job.path; };
    if (s.isRunning(job.path) || std::any_of(s.urgent.begin(), s.urgent.end(), named)) return;
    if (const auto waiting = std::find_if(s.background.begin(), s.background.end(), named);
        waiting != s.background.end()) {
        if (!urgent) return;
        s.background.erase(waiting);
    }
    (urgent ? s.urgent : s.background).push_back(Queued{std::move(job), std::move(device)});
    s.spawnIfNeeded(shared_);
    s.jobReady.notify_all();
}

void SoundLoader::assignBackground(std::vector<LoadJob> jobs) {
    Shared& s = *shared_;
    const MountTable mounts;
    const std::lock_guard lock(s.mutex);
    s.background.clear();
    for (LoadJob& job : jobs) {
        if (s.known(job.path)) continue;
        QString device = mounts.deviceOf(job.path);
        s.background.push_back(Queued{std::move(job), std::move(device)});
    }
    s.spawnIfNeeded(shared_);
    s.jobReady.notify_all();
}

std::vector<LoadResult> SoundLoader::take() {
    const std::lock_guard lock(shared_->mutex);
    shared_->told = false;
    return std::exchange(shared_->results, {});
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
