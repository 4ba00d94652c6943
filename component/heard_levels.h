#pragma once
// Each slot's level, kept block by block on the output's time line, so that a meter can show the
// level of the audio being heard now rather than of the audio just queued. The audio thread
// writes a block's two peaks whenever it mixes (or writes again) frames of it; any thread reads
// the blocks of the frames heard since it last looked.
//
// One writer, any readers: each entry carries the number of the block it holds, written last
// (and cleared first), so a reader takes an entry only when the number is the one it wants and
// did not change while it read the peaks.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace selvio {

template <std::size_t Slots>
class HeardLevels {
public:
    // 256 frames: 5.3 ms at 48 kHz, a third of a screen refresh.
    static constexpr std::uint64_t kBlockFrames = 256;
    // Blocks kept per slot: more than the deepest queue of an output (a quarter second) at any
    // rate up to 192 kHz.
    static constexpr std::size_t kBlocks = 256;

    // Audio thread: the peaks of the block that holds output frame block * kBlockFrames on.
    void write(std::size_t slot, std::uint64_t block, float left, float right) {
        Entry& entry = entries_[slot][block % kBlocks];
        entry.block.store(kNone, std::memory_order_relaxed);
        // Release: a reader that sees a new peak also sees the entry cleared before it.
        entry.peak[0].store(left, std::memory_order_release);
        entry.peak[1].store(right, std::memory_order_release);
        entry.block.store(block, std::memory_order_release);
    }

    // Any thread: the highest peak of the channel over the output frames [from, to); 0 for
    // blocks never written (silence) or written over since.
    float peak(std::size_t slot, int channel, std::uint64_t from, std::uint64_t to) const {
        if (to <= from) return 0.0f;
        const std::uint64_t first = from / kBlockFrames;
        // No further back than the ring reaches.
        const std::uint64_t last = (to - 1) / kBlockFrames;
        const std::uint64_t start = last - first >= kBlocks ? last - kBlocks + 1 : first;
        float highest = 0.0f;
        for (std::uint64_t block = start; block <= last; ++block) {
            const Entry& entry = entries_[slot][block % kBlocks];
            if (entry.block.load(std::memory_order_acquire) != block) continue;
            // Acquire: the second look at the number cannot move before this load.
            const float value = entry.peak[channel & 1].load(std::memory_order_acquire);
            if (entry.block.load(std::memory_order_relaxed) != block) continue;
            highest = std::max(highest, value);
        }
        return highest;
    }

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    struct Entry {
        std::atomic<std::uint64_t> block{kNone};
        std::array<std::atomic<float>, 2> peak{};
    };
    std::array<std::array<Entry, kBlocks>, Slots> entries_{};
};

}  // namespace selvio
