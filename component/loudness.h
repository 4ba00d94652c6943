#pragma once
// Loudness to EBU R128 (ITU-R BS.1770-4) with libebur128, and the gain that brings a sound to a
// target loudness. The figures are measured once, off the GUI and audio threads, and kept with
// the decoded sound; playing applies only the gain, a multiplication.

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace selvio {

// The figures of one sound.
struct Loudness {
    double integrated = -HUGE_VAL;  // LUFS; -inf when no block passed the gate (silence)
    double range = 0.0;             // loudness range, LU
    double truePeak = -HUGE_VAL;    // dBTP, the highest of all channels; -inf for digital silence
    // Samples of the file that were no finite number: measured (and played) as read, a NaN as
    // silence and an infinity as full scale.
    std::size_t nonFinite = 0;
    bool operator==(const Loudness&) const = default;
};

// The loudest a sound may peak after its gain: the gain is lowered, the sound is never limited.
inline constexpr double kMaxTruePeakDbtp = -1.0;
// The most a quiet sound is raised: past this, noise and hum come up with it.
inline constexpr double kMaxGainDb = 12.0;
// Targets taken from the command line and the settings file; outside this no sound is meant.
inline constexpr double kMinTargetLufs = -70.0;
inline constexpr double kMaxTargetLufs = 0.0;

// The gain, in dB, that brings a sound of these figures to the target: target - integrated,
// lowered so the true peak ends at or below kMaxTruePeakDbtp, and at most kMaxGainDb. A sound
// with no gated loudness (silence) keeps its level (0 dB). A true peak that is no finite number
// says nothing of the sound's peaks: it counts as full scale, so the gain still stays below the
// cap.
double loudnessGainDb(const Loudness& loudness, double targetLufs);

// The factor the mixer multiplies a voice's samples by: exactly 1 for no target or no figures,
// so such a sound plays sample for sample as it is.
float voiceGain(const std::optional<Loudness>& loudness, std::optional<double> targetLufs);

// Measures integrated loudness, loudness range and true peak of interleaved float audio fed to it
// piece by piece. Any thread; one meter per sound. The true peak is the highest sample of the
// audio oversampled to at least 176.4 kHz by libsoxr, which does it several times faster than
// libebur128's own oversampler: measuring is most of what a loudness target adds to reading a
// sound ahead.
class LoudnessMeter {
public:
    LoudnessMeter(int channels, int rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // False when the library refused the format or a piece: the figures are then not to be had.
    bool ok() const;
    void add(std::span<const float> interleaved);
    // The figures of everything added, or nothing when !ok(). Ends the meter: nothing is added
    // after it.
    std::optional<Loudness> result();

private:
    struct State;  // the library's state, which its header declares without a name to forward
    class TruePeak;
    std::unique_ptr<State> state_;
    std::unique_ptr<TruePeak> truePeak_;
    std::size_t channels_;
    bool ok_ = true;
};

// The figures of a whole piece of interleaved float audio.
std::optional<Loudness> measureSamples(std::span<const float> interleaved, int channels, int rate);

}  // namespace selvio
