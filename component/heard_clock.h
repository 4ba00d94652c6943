#pragma once
// When the output's frames are heard. An output knows, each time it asks for audio, when the
// first frame it asks for will leave the speakers (from its sound server's timing, or estimated
// from its device buffer); the mixer publishes that time with the number of that frame on the
// output's time line, and any thread reads the latest pair and runs it on at the device's rate.
// So an end, a meter or a countdown can follow what the studio hears, not what was queued: a
// sound server may hold a fifth of a second of audio between the two.
//
// One writer (the audio thread), any number of readers; a sequence lock over atomics (no fences,
// which ThreadSanitizer cannot follow), so the writer never waits and a reader retries the rare
// read that overlapped a write.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

namespace selvio {

class HeardClock {
public:
    explicit HeardClock(int rate) : rate_(rate) {}

    // Audio thread: the output frame number frame is heard at heardNs (steady clock).
    void publish(std::uint64_t frame, std::int64_t heardNs) {
        const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        // Release: a reader that sees either new value also sees the odd sequence before it.
        frame_.store(frame, std::memory_order_release);
        ns_.store(heardNs, std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    struct Point {
        std::uint64_t frame = 0;
        std::int64_t ns = 0;
    };
    // Any thread: the latest pair published; none before the output told a time.
    std::optional<Point> latest() const {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            // Acquire: the second look at the sequence cannot move before these loads.
            const Point point{frame_.load(std::memory_order_acquire),
                              ns_.load(std::memory_order_acquire)};
            const std::uint32_t after = sequence_.load(std::memory_order_relaxed);
            if (before != after || (before & 1U) != 0) continue;  // a write overlapped
            if (before == 0) return std::nullopt;
            return point;
        }
    }

    // Any thread: when the output frame number frame is heard; none while no time is known.
    std::optional<std::int64_t> heardNsOf(std::uint64_t frame) const {
        const auto point = latest();
        if (!point) return std::nullopt;
        const auto frames = static_cast<double>(static_cast<std::int64_t>(frame - point->frame));
        return point->ns + std::llround(frames * 1e9 / rate_);
    }

    // Any thread: the number of the output frame heard at ns; none while no time is known.
    std::optional<std::uint64_t> heardFrameAt(std::int64_t ns) const {
        const auto point = latest();
        if (!point) return std::nullopt;
        const std::int64_t frames = std::llround(static_cast<double>(ns - point->ns) * rate_ / 1e9);
        return point->frame + static_cast<std::uint64_t>(frames);
    }

    int rate() const { return rate_; }

private:
    int rate_;
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint64_t> frame_{0};
    std::atomic<std::int64_t> ns_{0};
};

}  // namespace selvio
