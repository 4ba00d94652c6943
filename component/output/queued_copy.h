#pragma once
// A copy of the audio last written into a sound server's queue, indexed by frame number, so that
// the part the server has not played yet can be written again with something changed in it.
// A ring: it holds the last capacity frames written. One thread only (the output's audio thread);
// it allocates only when made.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace selvio {

class QueuedCopy {
public:
    QueuedCopy(std::size_t capacityFrames, int channels);

    // Appends the frames just written (interleaved, whole frames).
    void append(std::span<const float> written);
    // Copies the frames from number fromFrame on, as written, into into (whole frames). Frames
    // older than the last capacityFrames() are gone; their places hold later frames.
    void read(std::uint64_t fromFrame, std::span<float> into) const;
    // Forgets the frames from number frame on: the next append writes frame number frame again.
    void rewindTo(std::uint64_t frame) { written_ = frame < written_ ? frame : written_; }

    std::uint64_t writtenFrames() const { return written_; }
    std::size_t capacityFrames() const { return capacity_; }

private:
    std::size_t capacity_;
    std::size_t channels_;
    std::vector<float> samples_;
    std::uint64_t written_ = 0;
};

}  // namespace selvio
