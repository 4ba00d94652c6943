#include "component/sum_limiter.h"

#include "component/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvio {

namespace {

// The attack: the deepest cut (to silence) is reached over this, a usual cut of a few dB over a
// fraction of it. Short enough that a peak's own onset hides it, long enough that the gain's
// corner is no click.
constexpr double kAttackSeconds = 0.002;
// After the last peak that needed it, the gain is held this long, and then let go: its cut
// shrinks with a time constant, and by a little more each second (about 1 dB a second near 0 dB)
// so that it ends (the gain is then exactly 1) instead of creeping towards 1 for ever. The hold
// spans a period of the lowest notes, so that a held bass is not modulated from peak to peak
// (heard as a rattle). The time constant follows how much of the last second or so the sum needed
// a cut: after a short over (the crossfade of a restart, one drum hit) the gain comes back
// quickly, so that what follows is not heard ducked; through a sustained loud passage (a chord of
// several loud sounds) it comes back slowly, so that the gain does not follow the music's rhythm
// (pumping) nor ripple with its waveform (distortion).
constexpr double kHoldSeconds = 0.02;
constexpr double kFastReleaseSeconds = 0.04;
constexpr double kSlowReleaseSeconds = 0.25;
constexpr double kBusySeconds = 1.0;
constexpr double kReleaseTailDbPerSecond = 1.0;
constexpr double kGainPerDbNearOne = 0.11512925464970229;  // ln(10) / 20
// Below the ceiling by this much: another meter's interpolator (libebur128's, ffmpeg's) finds
// peaks between samples a little higher or lower than this one, and the gain's own slope moves
// them too.
constexpr double kMarginDb = 0.12;

}  // namespace

float SumLimiter::ceiling() {
    return static_cast<float>(std::pow(10.0, (kMaxTruePeakDbtp - kMarginDb) / 20.0));
}

SumLimiter::SumLimiter(int rate, int channels, std::size_t maxFrames)
    : channels_(static_cast<std::size_t>(std::max(1, channels))),
      maxFrames_(std::max<std::size_t>(1, maxFrames)),
      lookahead_(static_cast<std::size_t>(std::max(16.0, kAttackSeconds * rate))),
      aheadFrames_(lookahead_ + kReach + 1),
      attackStep_(1.0f / static_cast<float>(lookahead_)),
      fastRelease_(static_cast<float>(kFastReleaseSeconds * rate)),
      slowRelease_(static_cast<float>(kSlowReleaseSeconds * rate)),
      busyStep_(static_cast<float>(1.0 / (kBusySeconds * rate))),
      releaseTail_(static_cast<float>(kReleaseTailDbPerSecond * kGainPerDbNearOne / rate)),
      ceiling_(ceiling()),
      holdFrames_(static_cast<int>(kHoldSeconds * rate)),
      // The interpolation of the last chunk reads past the ahead frames: zeros, or older frames.
      window_(std::make_unique<float[]>((kPastFrames + maxFrames_ + aheadFrames_ + kPeakFrames) *
                                        channels_)),
      ahead_(std::make_unique<float[]>(aheadFrames_ * channels_)),
      need_(std::make_unique<float[]>(maxFrames_ + lookahead_)),
      states_(std::make_unique<State[]>(maxFrames_)),
      peaks_(std::make_unique<float[]>(kPeakFrames)) {
    // The points a quarter, half and three quarters of the way between two samples, each from
    // the kTapsPerPhase samples around them: a sinc in a Hann window, its taps summed to 1.
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kHalfWidth = static_cast<double>(kReach);
    for (int phase = 1; phase < kFactor; ++phase) {
        const double t = static_cast<double>(phase) / kFactor;
        double sum = 0.0;
        double taps[kTapsPerPhase];
        for (int k = 0; k < kTapsPerPhase; ++k) {
            const double d = static_cast<double>(k) - static_cast<double>(kReach - 1) - t;
            const double sinc = std::sin(kPi * d) / (kPi * d);
            const double window = 0.5 * (1.0 + std::cos(kPi * d / kHalfWidth));
            taps[k] = sinc * window;
            sum += taps[k];
        }
        double absolute = 0.0;
        for (int k = 0; k < kTapsPerPhase; ++k) {
            phases_[phase - 1][k] = static_cast<float>(taps[k] / sum);
            absolute += std::fabs(taps[k] / sum);
        }
        bound_ = std::max(bound_, static_cast<float>(absolute));
    }
}

void SumLimiter::restart(State state, std::span<const float> past) {
    state_ = state;
    const std::size_t frames = std::min(past.size() / channels_, kPastFrames);
    const std::size_t silent = kPastFrames - frames;
    std::fill_n(window_.get(), silent * channels_, 0.0f);
    std::copy(past.end() - static_cast<std::ptrdiff_t>(frames * channels_), past.end(),
              window_.get() + silent * channels_);
}

namespace {

// The sum's points of one phase for frames of Channels channels, interpolated from tap0 on, their
// absolute values raised into peaks: each tap over every sample of the frames at once, a loop of
// a length known here, which the compiler does several samples an instruction at a time.
template <std::size_t Channels, std::size_t Frames, std::size_t Taps>
void raisePeaks(const float (&taps)[Taps], const float* tap0, float* peaks) {
    constexpr std::size_t kSamples = Frames * Channels;
    alignas(32) float sums[kSamples] = {};
    for (std::size_t k = 0; k < Taps; ++k) {
        const float tap = taps[k];
        const float* source = tap0 + k * Channels;
        for (std::size_t i = 0; i < kSamples; ++i) sums[i] += tap * source[i];
    }
    for (std::size_t f = 0; f < Frames; ++f)
        for (std::size_t c = 0; c < Channels; ++c)
            peaks[f] = std::max(peaks[f], std::fabs(sums[f * Channels + c]));
}

}  // namespace

void SumLimiter::interpolatedPeaks(std::size_t index) {
    const float* tap0 = window_.get() + (index + 1 - kReach) * channels_;
    float* peaks = peaks_.get();
    std::fill_n(peaks, kPeakFrames, 0.0f);
    for (const auto& taps : phases_) {
        switch (channels_) {
        case 1: raisePeaks<1, kPeakFrames>(taps, tap0, peaks); break;
        case 2: raisePeaks<2, kPeakFrames>(taps, tap0, peaks); break;
        default:
            for (std::size_t f = 0; f < kPeakFrames; ++f) {
                for (std::size_t c = 0; c < channels_; ++c) {
                    float value = 0.0f;
                    for (std::size_t k = 0; k < kTapsPerPhase; ++k)
                        value += taps[k] * tap0[(f + k) * channels_ + c];
                    peaks[f] = std::max(peaks[f], std::fabs(value));
                }
            }
        }
    }
}

void SumLimiter::findNeeds(std::size_t frames) {
    const float top = ceiling_;
    const std::size_t count = frames + lookahead_;
    for (std::size_t first = 0; first < count; first += kChunk) {
        const std::size_t end = std::min(first + kChunk, count);
        // Every sample the chunk's interpolated points reach: if none is loud enough that even
        // the worst interpolation could pass the ceiling, none of them needs a cut.
        const float* from = window_.get() + (kPastFrames + first - kReach - 1) * channels_;
        const float* to = window_.get() + (kPastFrames + end + kReach + 1) * channels_;
        float loudest = 0.0f;
        for (const float* sample = from; sample < to; ++sample)
            loudest = std::max(loudest, std::fabs(*sample));
        if (loudest * bound_ <= top) {
            std::fill(need_.get() + first, need_.get() + end, 1.0f);
            continue;
        }
        // Each frame's need covers the points on either side of it, as far as its neighbours.
        interpolatedPeaks(kPastFrames + first - 1);
        for (std::size_t j = first; j < end; ++j) {
            float peak = std::max(peaks_[j - first], peaks_[j - first + 1]);
            for (std::size_t c = 0; c < channels_; ++c)
                peak = std::max(peak, std::fabs(window_[(kPastFrames + j) * channels_ + c]));
            need_[j] = peak > top ? top / peak : 1.0f;
        }
    }
}

void SumLimiter::computeGains(std::size_t frames) {
    // Backwards, so that the gain reaches each frame's need by coming down no faster than the
    // attack: a frame may have no more than its own need, nor more than a later frame's plus an
    // attack step for every frame between them.
    float reach = 1.0f;
    for (std::size_t j = frames + lookahead_; j-- > 0;) {
        reach = std::min(need_[j], reach + attackStep_);
        need_[j] = reach;
    }
    State state = state_;
    for (std::size_t i = 0; i < frames; ++i) {
        const float most = need_[i];
        if (most <= state.gain) {
            state.gain = most;
            state.hold = holdFrames_;
        } else if (state.hold > 0) {
            --state.hold;
        } else {
            // The cut shrinks towards 0 and reaches it.
            const float constant = fastRelease_ + (slowRelease_ - fastRelease_) * state.busy;
            const float cut = (1.0f - state.gain) * (1.0f - 1.0f / constant) - releaseTail_;
            state.gain = std::min(cut <= 0.0f ? 1.0f : 1.0f - cut, most);
        }
        state.busy += ((most < 1.0f ? 1.0f : 0.0f) - state.busy) * busyStep_;
        states_[i] = state;
    }
    state_ = state;
}

void SumLimiter::apply(std::span<float> block) {
    const std::size_t frames = std::min(block.size() / channels_, maxFrames_);
    lastFrames_ = frames;
    float* sum = window_.get() + kPastFrames * channels_;
    float loudest = 0.0f;
    const auto take = [&loudest](float& sample) {
        if (!std::isfinite(sample)) sample = 0.0f;
        loudest = std::max(loudest, std::fabs(sample));
    };
    for (std::size_t i = 0; i < frames * channels_; ++i) {
        take(block[i]);
        sum[i] = block[i];
    }
    float* future = sum + frames * channels_;
    for (std::size_t i = 0; i < aheadFrames_ * channels_; ++i) {
        take(ahead_[i]);
        future[i] = ahead_[i];
    }
    for (std::size_t i = 0; i < kPastFrames * channels_; ++i)
        loudest = std::max(loudest, std::fabs(window_[i]));

    if (state_.gain == 1.0f && loudest * bound_ <= ceiling_) {
        // Nowhere near the ceiling: the block stays as it is.
        state_.hold = 0;
        state_.busy *= std::pow(1.0f - busyStep_, static_cast<float>(frames));
        std::fill_n(states_.get(), frames, state_);
    } else {
        findNeeds(frames);
        computeGains(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const float gain = states_[i].gain;
            if (gain == 1.0f) continue;
            for (std::size_t c = 0; c < channels_; ++c) block[i * channels_ + c] *= gain;
        }
    }
    // The block's last frames are the next block's past.
    std::memmove(window_.get(), window_.get() + frames * channels_,
                 kPastFrames * channels_ * sizeof(float));
}

}  // namespace selvio
