/*
 * FakeDevice and every output opened through its opener() share one State through a shared_ptr, so
 * an output the engine still holds keeps reading and clearing flags after the device is destroyed.
 * Opening an output marks State open and counts it, and start() records the engine's source.
 * render() then pulls that source period by period on the caller's thread. lose(), setAvailable()
 * and setLatency() only change State, which the open output and later renders read.
 */
#include "support/fake_output.h"

#include "base/steady_clock.h"

#include <algorithm>
#include <cmath>

namespace selvio::test {

// opened counts every output constructed; open and source are cleared by the output's destructor,
// so a render after the engine drops its output returns silence.
struct FakeDevice::State {
    DeviceFormat format;
    int periodFrames = 0;
    bool available = true;
    int opened = 0;
    bool open = false;
    bool lost = false;
    AudioSource* source = nullptr;  // the open output's, once started
    std::chrono::nanoseconds latency{0};
};

namespace {

class FakeOutput final : public AudioOutput {
public:
    // Each new output clears lost, so an output opened after lose() renders again.
    explicit FakeOutput(std::shared_ptr<FakeDevice::State> state) : state_(std::move(state)) {
        state_->open = true;
        state_->lost = false;
        ++state_->opened;
    }
    ~FakeOutput() override {
        state_->open = false;
        state_->source = nullptr;
    }
    FakeOutput(const FakeOutput&) = delete;
    FakeOutput& operator=(const FakeOutput&) = delete;

    DeviceFormat format() const override { return state_->format; }
    int periodFrames() const override { return state_->periodFrames; }
    void start(AudioSource& source) override { state_->source = &source; }
    bool lost() const override { return state_->lost; }
    QString kind() const override { return QStringLiteral("fake"); }

private:
    std::shared_ptr<FakeDevice::State> state_;
};

}  // namespace

FakeDevice::FakeDevice(DeviceFormat format, int periodFrames) : state_(std::make_shared<State>()) {
    state_->format = format;
    state_->periodFrames = periodFrames;
}

FakeDevice::~FakeDevice() = default;

OutputOpener FakeDevice::opener() const {
    // The lambda holds its own copy of the shared_ptr, so the opener stays callable after the
    // device is gone; while available is false it returns nullptr and opened is not counted.
    return [state = state_](const OutputRequest&) -> std::unique_ptr<AudioOutput> {
        if (!state->available) return nullptr;
        return std::make_unique<FakeOutput>(state);
    };
}

std::vector<float> FakeDevice::render(std::size_t frames) {
    const auto channels = static_cast<std::size_t>(state_->format.channels);
    std::vector<float> out(frames * channels, 0.0f);
    const auto period = static_cast<std::size_t>(state_->periodFrames) * channels;
    // Example: 1000 stereo frames with 512-frame periods give 2000 samples and a period of 1024,
    // so the source fills 1024 and then the remaining 976; whatever is not rendered stays zero.
    for (std::size_t at = 0; at < out.size(); at += period) {
        if (state_->source == nullptr || state_->lost) break;
        const std::size_t size = std::min(period, out.size() - at);
        // A zero latency passes heardNs as 0, which the engine takes as no time given; otherwise
        // it is the steady clock's now plus the latency.
        const std::int64_t heardNs =
            state_->latency.count() == 0 ? 0 : steadyNowNs() + state_->latency.count();
        state_->source->render(std::span<float>(out).subspan(at, size), heardNs);
    }
    return out;
}

void FakeDevice::setLatency(std::chrono::nanoseconds latency) { state_->latency = latency; }

void FakeDevice::lose() { state_->lost = true; }

void FakeDevice::setAvailable(bool available) { state_->available = available; }

int FakeDevice::openedCount() const { return state_->opened; }

bool FakeDevice::outputOpen() const { return state_->open; }

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    // Compares absolute values, so a negative excursion counts as fully as a positive one; an
    // empty vector gives 0.
    for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
    return peak;
}

}  // namespace selvio::test
