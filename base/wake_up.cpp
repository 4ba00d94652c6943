/*
 * A non-blocking eventfd: signal adds one to the counter, and drain reads the count and resets it
 * to zero.
 */
#include "base/wake_up.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace selvio {

WakeUp::WakeUp() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeUp::signal() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

std::uint64_t WakeUp::drain() const noexcept {
    std::uint64_t count = 0;
    // An empty counter makes the read fail at once rather than block, so drain gives 0.
    if (::read(fd_.get(), &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return 0;
    return count;
}

}  // namespace selvio
