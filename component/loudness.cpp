#include "component/loudness.h"

#include <ebur128.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace selvio {

double loudnessGainDb(const Loudness& loudness, double targetLufs) {
    if (!std::isfinite(loudness.integrated)) return 0.0;
    const double gain = std::min(targetLufs - loudness.integrated, kMaxGainDb);
    const double peak = std::isfinite(loudness.truePeak) ? loudness.truePeak : 0.0;
    return std::min(gain, kMaxTruePeakDbtp - peak);
}

float voiceGain(const std::optional<Loudness>& loudness, std::optional<double> targetLufs) {
    if (!loudness || !targetLufs) return 1.0f;
    const double gain = loudnessGainDb(*loudness, *targetLufs);
    if (gain == 0.0) return 1.0f;
    return static_cast<float>(std::pow(10.0, gain / 20.0));
}

namespace {

struct Ebur128Free {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Ebur128 = std::unique_ptr<ebur128_state, Ebur128Free>;

Ebur128 makeEbur128(int channels, int rate, int mode) {
    return Ebur128(
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), mode));
}

}  // namespace

struct LoudnessMeter::State {
    Ebur128 library;
};

namespace {

// libebur128's own true-peak meter on a stretch of a sound: the BS.1770 reference filter.
class ReferencePeak {
public:
    ReferencePeak(int channels, int rate)
        : library_(makeEbur128(channels, rate, EBUR128_MODE_TRUE_PEAK)),
          channels_(static_cast<unsigned>(channels)) {}

    // Feeds the stretch; the highest true peak of what this call added, or nothing on failure.
    std::optional<double> add(std::span<const float> interleaved) {
        if (!library_) return std::nullopt;
        if (interleaved.empty()) return 0.0;
        if (ebur128_add_frames_float(library_.get(), interleaved.data(),
                                     interleaved.size() / channels_) != EBUR128_SUCCESS)
            return std::nullopt;
        double peak = 0.0;
        for (unsigned channel = 0; channel < channels_; ++channel) {
            double channelPeak = 0.0;
            if (ebur128_prev_true_peak(library_.get(), channel, &channelPeak) != EBUR128_SUCCESS)
                return std::nullopt;
            peak = std::max(peak, channelPeak);
        }
        return peak;
    }

private:
    Ebur128 library_;
    unsigned channels_;
};

}  // namespace

// The highest sample, of any channel, of the audio oversampled as ITU-R BS.1770-4 asks: four
// times below 96 kHz, twice below 192 kHz, as it is above.
//
// libsoxr's oversampler is long and steep: exact on sustained sound, but at an abrupt start or
// end from silence it rings (a 12 kHz tone reads 0.25 dB high there), and it passes less of
// what lies above 0.98 of the Nyquist frequency (a lone click reads low). So the first and last
// tenth of a second are measured by libebur128's reference meter, libsoxr measures the rest
// away from its own start and without being flushed (so it never rings at the end), and no
// sample of the sound itself may lie above the figure.
class LoudnessMeter::TruePeak {
public:
    TruePeak(int channels, int rate)
        : channels_(static_cast<std::size_t>(channels)),
          rate_(rate),
          factor_(rate < 96000    ? 4
                  : rate < 192000 ? 2
                                  : 1),
          edgeFrames_(static_cast<std::size_t>(rate) / 10),
          head_(channels, rate),
          tail_(edgeFrames_ * 2 * channels_) {
        if (factor_ == 1) return;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        quality.passband_end = kPassbandEnd;
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(rate, static_cast<double>(rate) * factor_,
                            static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
        if (error != nullptr) soxr_ = nullptr;
        out_.resize(kOutFrames * channels_);
    }
    ~TruePeak() { soxr_delete(soxr_); }
    TruePeak(const TruePeak&) = delete;
    TruePeak& operator=(const TruePeak&) = delete;

    bool ok() const { return ok_ && (factor_ == 1 || soxr_ != nullptr); }

    void add(std::span<const float> interleaved) {
        if (!ok()) return;
        peakOf(interleaved);
        addHead(interleaved);
        keepTail(interleaved);
        if (factor_ != 1) oversample(interleaved);
    }

    // The peak, or nothing when a library failed.
    std::optional<double> finish() {
        if (!ok()) return std::nullopt;
        if (factor_ == 1) return peak();
        // The tail in time order, after a little of what came before it to fill the filter.
        std::vector<float> tail(tail_.size());
        const auto split = static_cast<std::ptrdiff_t>(tailAt_);
        std::rotate_copy(tail_.begin(), tail_.begin() + split, tail_.end(), tail.begin());
        const std::size_t held = std::min(framesIn_, tail_.size() / channels_);
        const std::size_t tailFrames = std::min(held, edgeFrames_);
        const std::span<const float> all(tail);
        const auto before =
            all.subspan(all.size() - held * channels_, (held - tailFrames) * channels_);
        ReferencePeak reference(static_cast<int>(channels_), rate_);
        if (!reference.add(before)) return std::nullopt;
        const auto end = reference.add(all.last(tailFrames * channels_));
        if (!end) return std::nullopt;
        return std::max(peak(), *end);
    }

private:
    static constexpr std::size_t kOutFrames = 16384;
    static constexpr double kPassbandEnd = 0.98;

    double peak() const {
        return std::max({static_cast<double>(high_), -static_cast<double>(low_), reference_});
    }

    // Kept as the highest and the lowest sample, each in lanes of its own: one running maximum is
    // never vectorised (the order of a float's comparisons counts), side-by-side lanes are. The
    // samples are finite here, so the lanes' order of comparing changes nothing.
    void peakOf(std::span<const float> samples) {
        constexpr std::size_t kLanes = 16;
        std::array<float, kLanes> high;
        std::array<float, kLanes> low;
        high.fill(high_);
        low.fill(low_);
        std::size_t n = 0;
        for (; n + kLanes <= samples.size(); n += kLanes) {
            // Written out rather than std::max, whose reference the compiler does not vectorise.
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                const float sample = samples[n + lane];
                high[lane] = high[lane] < sample ? sample : high[lane];
                low[lane] = sample < low[lane] ? sample : low[lane];
            }
        }
        for (; n < samples.size(); ++n) {
            high[0] = std::max(high[0], samples[n]);
            low[0] = std::min(low[0], samples[n]);
        }
        high_ = *std::max_element(high.begin(), high.end());
        low_ = *std::min_element(low.begin(), low.end());
    }

    void addHead(std::span<const float> interleaved) {
        if (framesIn_ >= edgeFrames_) return;
        const std::size_t frames =
            std::min(interleaved.size() / channels_, edgeFrames_ - framesIn_);
        if (const auto peak = head_.add(interleaved.first(frames * channels_)))
            reference_ = std::max(reference_, *peak);
        else
            ok_ = false;
    }

    // The last stretch added, in a ring: the end of the sound is known only at finish().
    void keepTail(std::span<const float> interleaved) {
        const std::size_t frames = interleaved.size() / channels_;
        framesIn_ += frames;
        if (interleaved.size() > tail_.size()) interleaved = interleaved.last(tail_.size());
        while (!interleaved.empty()) {
            const std::size_t n = std::min(interleaved.size(), tail_.size() - tailAt_);
            std::copy_n(interleaved.begin(), n,
                        tail_.begin() + static_cast<std::ptrdiff_t>(tailAt_));
            tailAt_ = (tailAt_ + n) % tail_.size();
            interleaved = interleaved.subspan(n);
        }
    }

    void oversample(std::span<const float> interleaved) {
        std::size_t frames = interleaved.size() / channels_;
        const float* in = interleaved.data();
        while (frames > 0) {
            std::size_t used = 0;
            std::size_t made = 0;
            const std::size_t take = std::min(frames, kOutFrames / factor_);
            if (soxr_process(soxr_, in, take, &used, out_.data(), kOutFrames, &made) != nullptr) {
                ok_ = false;
                return;
            }
            // What the oversampler made of its own start lies in the head, measured above.
            const std::size_t skip = std::min(made, headSkip() - std::min(headSkip(), framesOut_));
            framesOut_ += made;
            peakOf(
                std::span<const float>(out_).subspan(skip * channels_, (made - skip) * channels_));
            in += used * channels_;
            frames -= used;
        }
    }
    std::size_t headSkip() const { return edgeFrames_ / 2 * static_cast<std::size_t>(factor_); }

    std::size_t channels_;
    int rate_;
    int factor_;
    std::size_t edgeFrames_;
    ReferencePeak head_;
    std::vector<float> tail_;  // twice the edge: the edge and what fills the filter before it
    std::size_t tailAt_ = 0;
    std::size_t framesIn_ = 0;
    std::size_t framesOut_ = 0;
    soxr_t soxr_ = nullptr;
    std::vector<float> out_;
    float high_ = 0.0f;
    float low_ = 0.0f;
    double reference_ = 0.0;
    bool ok_ = true;
};

LoudnessMeter::LoudnessMeter(int channels, int rate)
    : channels_(static_cast<std::size_t>(std::max(channels, 1))) {
    if (channels < 1 || rate < 1) return;
    Ebur128 made = makeEbur128(channels, rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (!made) return;
    state_ = std::make_unique<State>(State{std::move(made)});
    truePeak_ = std::make_unique<TruePeak>(channels, rate);
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::ok() const { return state_ != nullptr && truePeak_->ok() && ok_; }

void LoudnessMeter::add(std::span<const float> interleaved) {
    if (!ok() || interleaved.empty()) return;
    if (ebur128_add_frames_float(state_->library.get(), interleaved.data(),
                                 interleaved.size() / channels_) != EBUR128_SUCCESS)
        ok_ = false;
    truePeak_->add(interleaved);
}

std::optional<Loudness> LoudnessMeter::result() {
    if (!ok()) return std::nullopt;
    Loudness figures;
    const auto peak = truePeak_->finish();
    ok_ = false;  // the meter is ended
    if (!peak ||
        ebur128_loudness_global(state_->library.get(), &figures.integrated) != EBUR128_SUCCESS ||
        ebur128_loudness_range(state_->library.get(), &figures.range) != EBUR128_SUCCESS)
        return std::nullopt;
    figures.truePeak = *peak > 0.0 ? 20.0 * std::log10(*peak) : -HUGE_VAL;
    return figures;
}

std::optional<Loudness> measureSamples(std::span<const float> interleaved, int channels, int rate) {
    LoudnessMeter meter(channels, rate);
    meter.add(interleaved);
    return meter.result();
}

}  // namespace selvio
