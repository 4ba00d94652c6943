#pragma once
// The safety limiter on the sum of the slots: keeps the mix's true peak at or under the same
// ceiling a loudness target caps each sound at, without delaying anything. A lookahead limiter
// delays its output by its lookahead; this one is handed the sum's future instead (the mixer
// knows its voices' coming samples) and lowers its gain before a peak arrives. While the sum stays
// under the ceiling its gain is exactly 1 and the sum passes untouched, sample for sample.
//
// Audio thread only; every buffer is made at construction, and the work per block is bounded by
// the block's length plus the lookahead.

#include <cstddef>
#include <memory>
#include <span>

namespace selvio {

class SumLimiter {
public:
    // The gain's state after a frame: what the next frame goes on from.
    struct State {
        float gain = 1.0f;
        int hold = 0;       // frames the gain is still held before it is let go
        float busy = 0.0f;  // how much of the last second or so the sum needed a cut, 0 to 1
    };

    // maxFrames: the longest block apply() is given.
    SumLimiter(int rate, int channels, std::size_t maxFrames);

    // The frames of the sum's future apply() reads after each block: long enough for the gain to
    // come down smoothly before a peak (the attack) and for the peaks between samples near the
    // block's end to be estimated.
    std::size_t aheadFrames() const { return aheadFrames_; }
    // Where the caller writes those frames (interleaved) before apply(): what the sum will be as
    // far as it is known now, silence where nothing is known.
    std::span<float> ahead() { return {ahead_.get(), aheadFrames_ * channels_}; }

    // Limits block (interleaved frames of the sum, at most maxFrames) in place; the sum's future
    // is in ahead(). A sample that is no finite number becomes silence.
    void apply(std::span<float> block);

    // The state after each frame of the last block apply() was given.
    std::span<const State> states() const { return {states_.get(), lastFrames_}; }

    // Goes back to an earlier point of the sum, to limit again audio already given out: state
    // after the frame before it, past the sum's frames before it (the last of them up to
    // pastFrames(); fewer are taken as preceded by silence).
    void restart(State state, std::span<const float> past);
    std::size_t pastFrames() const { return kPastFrames; }

    // The ceiling as a sample value (-1 dBTP, with the estimator's margin below it).
    static float ceiling();
    // The gain never steps by more than this between two frames, but at the first frame of a
    // block when a peak arrives that was not in the future the last block was given (a sound
    // started with no warning: its own onset masks the step).
    float largestStep() const { return attackStep_; }

private:
    // Peaks between samples are estimated on the sum oversampled four times.
    static constexpr int kFactor = 4;
    static constexpr int kTapsPerPhase = 12;
    // The interpolator reaches this far on either side of a frame.
    static constexpr std::size_t kReach = kTapsPerPhase / 2;
    static constexpr std::size_t kPastFrames = kReach + 2;

    // The frames of the sum whose peaks are checked together before any is interpolated.
    static constexpr std::size_t kChunk = 16;

    // The frames interpolatedPeaks works on at a time: a chunk and the frame before it, rounded
    // up so that a stereo chunk's samples are a multiple of eight.
    static constexpr std::size_t kPeakFrames = 20;
    static_assert(kPeakFrames >= kChunk + 1);

    // Into peaks_[f], for f below kPeakFrames: the highest absolute value of the sum's points
    // interpolated between frame index + f and the next of window_, over every channel.
    void interpolatedPeaks(std::size_t index);
    // Fills need_ with the gain each frame of the block and the lookahead may have at most.
    void findNeeds(std::size_t frames);
    void computeGains(std::size_t frames);

    std::size_t channels_;
    std::size_t maxFrames_;
    std::size_t lookahead_;  // frames of attack
    std::size_t aheadFrames_;
    float attackStep_;
    float fastRelease_;  // time constants of the release, in frames
    float slowRelease_;
    float busyStep_;     // per frame
    float releaseTail_;  // per frame
    float ceiling_;
    int holdFrames_;
    // Σ|h| of the worst phase: |interpolated| <= bound_ * the largest |sample| it reaches.
    float bound_ = 1.0f;
    float phases_[kFactor - 1][kTapsPerPhase]{};
    State state_;
    // [past | block | ahead]: the sum the gains are derived from.
    std::unique_ptr<float[]> window_;
    std::unique_ptr<float[]> ahead_;
    std::unique_ptr<float[]> need_;  // per frame of block and lookahead
    std::unique_ptr<State[]> states_;
    std::unique_ptr<float[]> peaks_;  // see interpolatedPeaks
    std::size_t lastFrames_ = 0;
};

}  // namespace selvio
