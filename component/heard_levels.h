#pragma once
// Each slot's level, kept block by block on the output's time line, so that a meter can show the
// level of the audio being heard now rather than of the audio just queued. The audio thread
// writes a block's two peaks whenever it mixes (or writes again) frames of it; any thread reads
// the blocks of the frames heard since it last looked.
//
// One writer, any readers: each entry is a sequence lock (SeqLock) tagged with the number of the
// block it holds, so a reader takes an entry only when the number is the one it wants and did
// not change while it read the peaks. A block written again keeps its tag; its two peaks are one
// word, which a reader still takes whole.

#include "base/seq_lock.h"

#include <algorithm>
#include <array>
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
        entries_[slot][block % kBlocks].write(block, Peaks{{left, right}});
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
            const auto peaks = entries_[slot][block % kBlocks].read(block);
            if (!peaks) continue;
            highest = std::max(highest, peaks->channel[static_cast<std::size_t>(channel & 1)]);
        }
        return highest;
    }

private:
    struct Peaks {
        std::array<float, 2> channel{};
    };
    std::array<std::array<SeqLock<std::uint64_t, Peaks>, kBlocks>, Slots> entries_{};
};

}  // namespace selvio
