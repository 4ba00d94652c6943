#pragma once
// Reads the button sounds into memory on a thread of its own, one at a time, so that their first
// press finds them decoded.

#include "component/sound.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace selvio {

// Reads sounds into memory on a thread of its own and hands each one to the GUI thread.
class PreloadWorker {
public:
    using Deliver = std::function<void(std::shared_ptr<const Sound>)>;
    // deliver runs on the worker thread; it must pass the sound on to the GUI thread.
    explicit PreloadWorker(Deliver deliver);
    ~PreloadWorker();
    PreloadWorker(const PreloadWorker&) = delete;
    PreloadWorker& operator=(const PreloadWorker&) = delete;

    // GUI thread: replaces the waiting jobs.
    void assign(const QStringList& paths, const DeviceFormat& format, const DecodeLimits& limits);
    // GUI thread: true when no job waits or runs.
    bool idle() const;

private:
    void run(std::stop_token stop);

    Deliver deliver_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<QString> jobs_;
    DeviceFormat format_;
    DecodeLimits limits_;
    bool busy_ = false;
    std::jthread thread_;
};

}  // namespace selvio
