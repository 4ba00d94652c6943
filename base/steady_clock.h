#pragma once
// Now on the steady clock, in nanoseconds: a vDSO read without a system call or a lock, so a
// real-time thread may take it.

#include <chrono>
#include <cstdint>

namespace selvio {

// A moment on the steady clock, in nanoseconds since its epoch: what the outputs tell of when
// audio is heard, and what a start on the second is asked for. A plain number, so that an atomic
// or a sequence lock holds it as it is, and 0 stands for "no time" where a caller may give none.
using SteadyNs = std::int64_t;

inline SteadyNs steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace selvio
