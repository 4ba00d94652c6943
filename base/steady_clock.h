#pragma once
// Now on the steady clock, in nanoseconds: a vDSO read without a system call or a lock, so a
// real-time thread may take it.

#include <chrono>
#include <cstdint>

namespace selvio {

inline std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace selvio
