#pragma once
// One thread tells another that something waits for it: a counter in the kernel (an eventfd) that
// the waiting side watches with its event loop (a QSocketNotifier, a sound server's poll) and
// drains when woken. Signalling is one write that never blocks, locks or allocates, so a
// real-time audio thread may signal.

#include "base/file_descriptor.h"

#include <cstdint>

namespace selvio {

class WakeUp {
public:
    // Makes the counter; valid() tells whether the system gave one.
    WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    bool valid() const { return fd_.valid(); }
    // What the waiting side watches for reading.
    int fd() const { return fd_.get(); }

    // Any thread. A counter already at its limit means the other side is awake anyway, so a write
    // that fails changes nothing worth knowing.
    void signal() const noexcept;
    // The waiting side: clears the counter and returns how many signals came since the last
    // drain, 0 when none (a wake-up already taken).
    std::uint64_t drain() const noexcept;

private:
    FileDescriptor fd_;
};

}  // namespace selvio
