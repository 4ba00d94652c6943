#pragma once
// Lets a kind of line through to standard error at most once a second: failed saves and dropped
// outside input are reported, but a flood of them must not become a flood of lines. One thread
// per instance.

#include <chrono>
#include <optional>

namespace selvio {

class OncePerSecond {
public:
    bool allow() {
        const auto now = std::chrono::steady_clock::now();
        if (last_ && now - *last_ < std::chrono::seconds(1)) return false;
        last_ = now;
        return true;
    }

private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace selvio
