/*
 * Decodes sound paths one at a time on its own thread. assign swaps the queue under the mutex and
 * wakes the thread, which decodes outside the lock.
 */
#include "component/preload_worker.h"

namespace selvio {

PreloadWorker::PreloadWorker(Deliver deliver)
    : deliver_(std::move(deliver)), thread_([this](std::stop_token stop) { run(stop); }) {}

PreloadWorker::~PreloadWorker() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PreloadWorker::assign(const QStringList& paths, const DeviceFormat& format, const DecodeLimits& limits) {
    {
        const std::lock_guard lock(mutex_);
        // Waiting jobs are dropped; a decode already running still finishes and delivers.
        jobs_.assign(paths.begin(), paths.end());
        format_ = format;
        limits_ = limits;
    }
    wake_.notify_one();
}

bool PreloadWorker::idle() const {
    const std::lock_guard lock(mutex_);
    return jobs_.empty() && !busy_;
}

// Worker thread: takes one path at a time; the mutex guards only the job list.
void PreloadWorker::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // wait returns false once a stop is requested, so the destructor's join waits at most for the
    // decode in progress.
    while (wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        const QString path = jobs_.front();
        jobs_.pop_front();
        const DeviceFormat format = format_;
        const DecodeLimits limits = limits_;
        // busy_ keeps idle false while the popped job decodes, even though jobs_ is then empty.
        busy_ = true;
        lock.unlock();
        // A failed decode delivers nothing.
        if (auto sound = decodeSound(path, format, limits)) deliver_(std::make_shared<const Sound>(std::move(*sound)));
        lock.lock();
        busy_ = false;
    }
}

}  // namespace selvio
