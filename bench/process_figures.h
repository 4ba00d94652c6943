#pragma once
// What the benchmarks read of their own process, as the kernel counts it: resident memory and
// threads (/proc/self/status).

#include <fstream>
#include <string>

namespace selvio::bench {

// The value of a "Name:" line of /proc/self/status; -1 when there is none.
inline long processStatus(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == name) {
            long value = -1;
            status >> value;
            return value;
        }
    }
    return -1;
}

// Resident memory in KiB.
inline long residentKiB() { return processStatus("VmRSS:"); }
inline long threadCount() { return processStatus("Threads:"); }

}  // namespace selvio::bench
