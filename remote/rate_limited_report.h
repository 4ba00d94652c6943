#pragma once
// Dropped outside input is reported on standard error, but a flood of it must not become a flood
// of lines: at most one line a second, counting what was dropped meanwhile.

#include "base/error_line.h"
#include "base/once_per_second.h"

#include <cstdio>
#include <string>

namespace selvio::remote {

class RateLimitedReport {
public:
    // Each line reads "<what> <done> (<why>)": "OSC input ignored (unknown address)".
    explicit RateLimitedReport(const char* what, const char* done = "ignored")
        : what_(what), done_(done) {}

    // One more dropped input, and why. Printed at once unless a line went out less than a
    // second ago; then counted into the next line.
    void dropped(const char* why) {
        ++pending_;
        if (!lines_.allow()) return;
        errorLine("%s %s (%s)%s", what_, done_, why, moreText().c_str());
        std::fflush(stderr);
        pending_ = 0;
    }

private:
    std::string moreText() const {
        if (pending_ <= 1) return {};
        return ", " + std::to_string(pending_) + " in all since the last report";
    }

    const char* what_;
    const char* done_;
    OncePerSecond lines_;
    long pending_ = 0;
};

}  // namespace selvio::remote
