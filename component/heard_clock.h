#pragma once
// When the output's frames are heard. An output knows, each time it asks for audio, when the
// first frame it asks for will leave the speakers (from its sound server's timing, or estimated
// from its device buffer); the mixer publishes that time with the number of that frame on the
// output's time line, and any thread reads the latest pair and runs it on at the device's rate.
// So an end, a meter or a countdown can follow what the studio hears, not what was queued: a
// sound server may hold a fifth of a second of audio between the two.
//
// One writer (the audio thread), any number of readers, through a sequence lock (SeqLock), so
// the writer never waits and a reader retries the rare read that overlapped a write.

#include "base/seq_lock.h"
#include "base/steady_clock.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace selvio {

class HeardClock {
public:
    explicit HeardClock(int rate) : rate_(rate) {}

    struct Point {
        std::uint64_t frame = 0;
        SteadyNs ns = 0;
    };

    // Audio thread: the output frame number frame is heard at heardNs.
    void publish(std::uint64_t frame, SteadyNs heardNs) {
        // Each pair under a tag of its own: a pair is two words, which one tag written twice
        // could let a reader take torn.
        point_.write(++published_, Point{frame, heardNs});
    }

    // Any thread: the latest pair published; none before the output told a time.
    std::optional<Point> latest() const {
        const auto held = point_.latest();
        if (!held) return std::nullopt;
        return held->value;
    }

    // Any thread: when the output frame number frame is heard; none while no time is known.
    std::optional<SteadyNs> heardNsOf(std::uint64_t frame) const {
        const auto point = latest();
        if (!point) return std::nullopt;
        const auto frames = static_cast<double>(static_cast<std::int64_t>(frame - point->frame));
        return point->ns + std::llround(frames * 1e9 / rate_);
    }

    // Any thread: the number of the output frame heard at ns; none while no time is known.
    std::optional<std::uint64_t> heardFrameAt(SteadyNs ns) const {
        const auto point = latest();
        if (!point) return std::nullopt;
        const std::int64_t frames = std::llround(static_cast<double>(ns - point->ns) * rate_ / 1e9);
        return point->frame + static_cast<std::uint64_t>(frames);
    }

    int rate() const { return rate_; }

private:
    int rate_;
    SeqLock<std::uint64_t, Point> point_;
    std::uint64_t published_ = 0;  // the audio thread's alone
};

}  // namespace selvio
