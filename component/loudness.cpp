#include "component/loudness.h"

#include <ebur128.h>

#include <algorithm>

namespace selvio {

double loudnessGainDb(const Loudness& loudness, double targetLufs) {
    if (!std::isfinite(loudness.integrated)) return 0.0;
    double gain = std::min(targetLufs - loudness.integrated, kMaxGainDb);
    if (std::isfinite(loudness.truePeak))
        gain = std::min(gain, kMaxTruePeakDbtp - loudness.truePeak);
    return gain;
}

float voiceGain(const std::optional<Loudness>& loudness, std::optional<double> targetLufs) {
    if (!loudness || !targetLufs) return 1.0f;
    const double gain = loudnessGainDb(*loudness, *targetLufs);
    if (gain == 0.0) return 1.0f;
    return static_cast<float>(std::pow(10.0, gain / 20.0));
}

struct LoudnessMeter::State {
    ebur128_state* library = nullptr;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    explicit State(ebur128_state* made) : library(made) {}
    ~State() { ebur128_destroy(&library); }
};

LoudnessMeter::LoudnessMeter(int channels, int rate)
    : channels_(static_cast<std::size_t>(std::max(channels, 1))) {
    if (channels < 1 || rate < 1) return;
    ebur128_state* made =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (made != nullptr) state_ = std::make_unique<State>(made);
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::ok() const { return state_ != nullptr && ok_; }

void LoudnessMeter::add(std::span<const float> interleaved) {
    if (!ok() || interleaved.empty()) return;
    if (ebur128_add_frames_float(state_->library, interleaved.data(),
                                 interleaved.size() / channels_) != EBUR128_SUCCESS)
        ok_ = false;
}

std::optional<Loudness> LoudnessMeter::result() const {
    if (!ok()) return std::nullopt;
    Loudness figures;
    if (ebur128_loudness_global(state_->library, &figures.integrated) != EBUR128_SUCCESS ||
        ebur128_loudness_range(state_->library, &figures.range) != EBUR128_SUCCESS)
        return std::nullopt;
    double peak = 0.0;
    for (unsigned channel = 0; channel < channels_; ++channel) {
        double channelPeak = 0.0;
        if (ebur128_true_peak(state_->library, channel, &channelPeak) != EBUR128_SUCCESS)
            return std::nullopt;
        peak = std::max(peak, channelPeak);
    }
    figures.truePeak = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
    return figures;
}

std::optional<Loudness> measureSamples(std::span<const float> interleaved, int channels, int rate) {
    LoudnessMeter meter(channels, rate);
    meter.add(interleaved);
    return meter.result();
}

}  // namespace selvio
