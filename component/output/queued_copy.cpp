/*
 * Keeps the frames last written in a ring of capacity frames, where frame number n sits at slot n
 * modulo capacity. A frame can be read back as written until capacity newer frames have
 * overwritten its slot.
 */
#include "component/output/queued_copy.h"

#include <algorithm>

namespace selvio {

// Capacity and channels are at least 1, so the divisions and modulos below never divide by zero.
QueuedCopy::QueuedCopy(std::size_t capacityFrames, int channels)
    : capacity_(std::max<std::size_t>(1, capacityFrames)),
      channels_(static_cast<std::size_t>(std::max(1, channels))),
      samples_(capacity_ * channels_, 0.0f) {}

void QueuedCopy::append(std::span<const float> written) {
    const std::size_t frames = written.size() / channels_;
    for (std::size_t f = 0; f < frames; ++f) {
        // Example: with capacity 256 and 2 channels, frame 300 lands in slot 44, at sample 88.
        const std::size_t at = static_cast<std::size_t>((written_ + f) % capacity_) * channels_;
        std::copy_n(written.data() + f * channels_, channels_, samples_.data() + at);
    }
    written_ += frames;
}

void QueuedCopy::read(std::uint64_t fromFrame, std::span<float> into) const {
    const std::size_t frames = into.size() / channels_;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t at = static_cast<std::size_t>((fromFrame + f) % capacity_) * channels_;
        std::copy_n(samples_.data() + at, channels_, into.data() + f * channels_);
    }
}

}  // namespace selvio
