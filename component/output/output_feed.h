#pragma once
// The steps the outputs share, written once: opening the device asked for or else the default
// one; and on the audio thread, silence until the output is started and its source's audio after,
// the thread made real-time at its first call.

#include "component/output/audio_source.h"

#include <sys/types.h>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace selvio {

// GUI thread: connect(device) for the device asked for, and where that does not connect (a device
// unplugged or renamed) connect(QString()) for the default output.
template <class Connect>
bool connectDeviceOrDefault(const QString& device, Connect connect) {
    return (!device.isEmpty() && connect(device)) || connect(QString());
}

class MixFeed {
public:
    // GUI thread: from here on render() gives the source's audio. The source outlives the output.
    void start(AudioSource& source) { source_.store(&source, std::memory_order_release); }

    // Audio thread, at each call of the output: the mix once started, silence before. heardNs:
    // when out's first frame leaves the speakers (steady clock), 0 when the output cannot tell.
    void render(std::span<float> out, std::int64_t heardNs);
    // The source once started, else null: on the audio thread, or on any thread once the output's
    // own thread has ended.
    AudioSource* source() const { return source_.load(std::memory_order_acquire); }

    // Audio thread: makes the calling thread real-time the first time; render() calls it, and an
    // output whose library names its thread before the first request may call it earlier.
    void enterAudioThread();
    // GUI thread: where the kernel refused the audio thread real-time scheduling, asks the
    // desktop's RealtimeKit without waiting for the answer. Nothing before the thread is known.
    void askRealtimeKitIfRefused();
    // Any thread.
    bool realtime() const {
        return realtime_.load(std::memory_order_relaxed) ||
               grantedByRealtimeKit_->load(std::memory_order_relaxed);
    }

private:
    std::atomic<AudioSource*> source_{nullptr};
    bool entered_ = false;  // audio thread only
    std::atomic<pid_t> thread_{0};
    std::atomic<bool> realtime_{false};  // granted by the kernel to the audio thread itself
    // Shared, so that an answer arriving after the output has gone writes nowhere harmful.
    std::shared_ptr<std::atomic<bool>> grantedByRealtimeKit_ =
        std::make_shared<std::atomic<bool>>(false);
};

}  // namespace selvio
