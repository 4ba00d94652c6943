#include "component/output/output_feed.h"

#include "component/output/realtime.h"

#include <algorithm>

namespace selvio {

// Audio thread.
void MixFeed::render(std::span<float> out, std::int64_t heardNs) {
    enterAudioThread();
    if (AudioSource* source = this->source()) {
        source->render(out, heardNs);
    } else {
        std::fill(out.begin(), out.end(), 0.0f);
    }
}

// Audio thread. One system call that does not wait: the libraries give their audio threads no
// real-time priority of their own (or, like PipeWire's module, not everywhere), and their
// threads are reached only from inside them.
void MixFeed::enterAudioThread() {
    if (entered_) return;
    entered_ = true;
    realtime_.store(makeCurrentThreadRealtime(), std::memory_order_relaxed);
    thread_.store(currentThreadId(), std::memory_order_release);
}

void MixFeed::askRealtimeKitIfRefused() {
    const pid_t thread = thread_.load(std::memory_order_acquire);
    if (thread == 0 || realtime_.load(std::memory_order_relaxed)) return;
    askRealtimeKit(thread, grantedByRealtimeKit_);
}

}  // namespace selvio
