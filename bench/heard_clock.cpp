// The heard clock through a real sound server: how a slot's end and its meter follow the sound
// at the sink. The engine plays through the output the table picks for the server (PipeWire's own
// node on PipeWire, PulseAudio's API on PulseAudio) while a recorder on the sink's monitor places
// each sample it is handed on CLOCK_MONOTONIC: the time its block was read, less the sample's
// place from the block's end.
//
// - End: a 0.3 s tone plays to its end, 20 times; the end the engine tells (what hides the STOP
//   overlay, frees the slot and sends the state out) against the last sample of the tone at the
//   sink. Positive: told after the last sample was heard.
// - Meter: a sound at -40 dBFS steps up to -8 dBFS; the meter's own reading (every 16 ms, as the
//   window's meter reads) against the first sample of the step at the sink, 20 times.
// - Start on the second: a start asked for 300 ms ahead (as a time-tagged OSC bundle asks)
//   against its first sample at the sink, 20 times. Positive: heard late.
// - Fades of 0.1 s and 2 s at the sink: the largest step of level between consecutive blocks.
//
// The server is kept busy as in press_to_sound: a second recorder at 1 ms blocks and two threads
// keeping both cores busy. press_to_sound.sh runs this once per server, after press_to_sound.
#include "base/steady_clock.h"
#include "component/audio_engine.h"
#include "support/fixtures.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kRuns = 20;
constexpr float kLoud = 0.4f;    // -8 dBFS
constexpr float kQuiet = 0.01f;  // -40 dBFS
constexpr float kHeard = 0.1f;   // a block louder than this holds the loud part

constexpr std::int64_t framesNs(std::int64_t frames) { return frames * 1'000'000'000 / kRate; }

// Records the sink's monitor in small blocks, keeping each block's peak and when it came.
class MonitorRecorder {
public:
    // A block: the time its first frame came (see blocksSince), and where in it the sound first
    // and last passed kHeard, so that a figure is not rounded to a whole block. The monitor's own
    // latency is not taken off (the stream's figure for it proved unsteady under load): every
    // time here is late by it, an upper bound on lateness.
    struct Block {
        std::int64_t ns;  // as recorded: the time it was read less its own length
        float peak;
        int firstLoud = -1;  // frame index, -1: none
        int lastLoud = -1;
        std::int64_t firstFrame = 0;  // frames recorded before it
        std::int64_t firstLoudNs() const { return ns + framesNs(firstLoud); }
        std::int64_t lastLoudNs() const { return ns + framesNs(lastLoud); }
    };

    bool start(const std::string& sink, std::size_t blockFrames) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(blockFrames * 2 * sizeof(float));
        const std::string monitor = sink + ".monitor";
        int code = 0;
        stream_ = pa_simple_new(nullptr, "heard_clock", PA_STREAM_RECORD, monitor.c_str(),
                                "monitor", &spec, nullptr, &attr, &code);
        if (stream_ == nullptr) {
            std::fprintf(stderr, "recording %s: %s\n", monitor.c_str(), pa_strerror(code));
            return false;
        }
        blockFrames_ = blockFrames;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~MonitorRecorder() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (stream_ != nullptr) pa_simple_free(stream_);
    }

    // The blocks read since ns, each placed by its frame's count from the read that came least
    // late: a server hands the monitor over in bursts of several blocks (pipewire-pulse a quantum
    // at a time), read back to back, so the time of a read alone places the first blocks of a
    // burst late by the rest of it.
    std::vector<Block> blocksSince(std::int64_t ns) {
        std::vector<Block> found;
        {
            const std::lock_guard lock(mutex_);
            for (const Block& block : blocks_) {
                if (block.ns >= ns) found.push_back(block);
            }
        }
        if (found.empty()) return found;
        std::int64_t origin = found.front().ns - framesNs(found.front().firstFrame);
        for (const Block& block : found)
            origin = std::min(origin, block.ns - framesNs(block.firstFrame));
        for (Block& block : found) block.ns = origin + framesNs(block.firstFrame);
        return found;
    }

private:
    void run() {
        std::vector<float> samples(blockFrames_ * 2);
        while (running_) {
            int code = 0;
            if (pa_simple_read(stream_, samples.data(), samples.size() * sizeof(float), &code) < 0)
                return;
            const std::int64_t now = selvio::steadyNowNs();
            Block block{now - framesNs(static_cast<std::int64_t>(blockFrames_)), 0.0f};
            block.firstFrame = framesRead_;
            framesRead_ += static_cast<std::int64_t>(blockFrames_);
            for (std::size_t frame = 0; frame < blockFrames_; ++frame) {
                const float level =
                    std::max(std::fabs(samples[2 * frame]), std::fabs(samples[2 * frame + 1]));
                block.peak = std::max(block.peak, level);
                if (level <= kHeard) continue;
                if (block.firstLoud < 0) block.firstLoud = static_cast<int>(frame);
                block.lastLoud = static_cast<int>(frame);
            }
            const std::lock_guard lock(mutex_);
            // Only the last minute: enough for any one run.
            if (blocks_.size() > 60 * kRate / blockFrames_) blocks_.erase(blocks_.begin());
            blocks_.push_back(block);
        }
    }

    pa_simple* stream_ = nullptr;
    std::size_t blockFrames_ = 64;
    std::int64_t framesRead_ = 0;  // recording thread only
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::vector<Block> blocks_;
};

// Two threads keeping both cores busy, as a studio's other programs do.
class CpuLoad {
public:
    CpuLoad() {
        for (auto& thread : threads_)
            thread = std::thread([this] {
                double value = 0.0;
                while (running_.load(std::memory_order_relaxed)) value = std::sqrt(value + 1.0);
                result_.store(value, std::memory_order_relaxed);  // the work is used
            });
    }
    ~CpuLoad() {
        running_ = false;
        for (auto& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> running_{true};
    std::atomic<double> result_{0.0};
    std::thread threads_[2];
};

// Runs the event loop until done() or the time is up.
template <class Done>
bool waitFor(Done done, int ms) {
    const std::int64_t deadline = selvio::steadyNowNs() + std::int64_t{ms} * 1'000'000;
    while (!done()) {
        if (selvio::steadyNowNs() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void printFigures(const char* label, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("  %-44s no figures\n", label);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-44s min %6.1f  median %6.1f  max %6.1f ms  (%zu runs)\n", label, ms.front(),
                ms[ms.size() / 2], ms.back(), ms.size());
}

int fail(const char* what) {
    const selvio::AudioEngine* engine = selvio::AudioEngine::instance();
    std::fprintf(stderr, "heard_clock: %s (%s)\n", what,
                 engine != nullptr && engine->deviceOpen() ? "device open" : "no device");
    return 1;
}

// A 440 Hz tone, 0.4 s quiet then 0.4 s loud, as float WAV at the device's rate.
bool writeStep(const QString& path) {
    constexpr int kHalf = kRate * 4 / 10;
    std::vector<float> samples(static_cast<std::size_t>(2 * kHalf) * 2);
    for (int n = 0; n < 2 * kHalf; ++n) {
        const float amplitude = n < kHalf ? kQuiet : kLoud;
        const auto value = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * n / kRate));
        samples[static_cast<std::size_t>(2 * n)] = samples[static_cast<std::size_t>(2 * n + 1)] =
            value;
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (out == nullptr) return false;
    const bool written = sf_writef_float(out, samples.data(), 2 * kHalf) == 2 * kHalf;
    return sf_close(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string sink = "bench";
    std::string label = "server";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sink") sink = argv[i + 1];
        if (option == "--label") label = argv[i + 1];
    }
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    const QString step = dir.filePath(QStringLiteral("step.wav"));
    selvio::test::ToneParameters spec;
    spec.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    spec.sampleRate = kRate;
    spec.seconds = 0.3;
    spec.amplitude = kLoud;
    if (!selvio::test::writeTone(tone, spec) || !writeStep(step)) return 1;

    MonitorRecorder recorder;
    MonitorRecorder encoder;  // the disturbance: a stream encoder on the same monitor
    if (!recorder.start(sink, 64) || !encoder.start(sink, 48)) return 1;
    const CpuLoad load;

    selvio::AudioEngine* engine = selvio::AudioEngine::acquire();
    std::int64_t endNs = 0;
    const int slot = engine->claimSlot([&endNs] { endNs = selvio::steadyNowNs(); });
    if (slot < 0 || !engine->open(slot, tone)) {
        std::fprintf(stderr, "no output device\n");
        return 1;
    }
    std::printf("%s, output %s%s\n", label.c_str(), qPrintable(engine->stats().outputKind),
                engine->stats().outputRealtime ? ", real-time" : "");

    std::vector<double> endErrors;
    for (int run = 0; run < kRuns; ++run) {
        endNs = 0;
        const std::int64_t started = selvio::steadyNowNs();
        engine->play(slot);
        if (!waitFor([&] { return endNs != 0; }, 3000)) continue;
        waitFor([] { return false; }, 300);  // the recorder has the whole tail
        std::int64_t lastHeard = 0;
        for (const auto& block : recorder.blocksSince(started)) {
            if (block.peak > kHeard) lastHeard = block.lastLoudNs();
        }
        if (lastHeard != 0) endErrors.push_back(static_cast<double>(endNs - lastHeard) / 1e6);
        if (!engine->open(slot, tone)) return fail("the tone no longer opens");
    }

    printFigures("end told after the last sample heard", endErrors);
    std::vector<double> meterLags;
    for (int run = 0; run < kRuns; ++run) {
        if (!engine->open(slot, step)) return fail("the step sound does not open");
        endNs = 0;
        const std::int64_t started = selvio::steadyNowNs();
        engine->play(slot);
        std::int64_t meterStep = 0;
        QTimer meter;
        QObject::connect(&meter, &QTimer::timeout, [&] {
            if (engine->takeHeldPeak(slot, 0) > kHeard && meterStep == 0)
                meterStep = selvio::steadyNowNs();
        });
        meter.start(16);
        waitFor([&] { return endNs != 0; }, 3000);
        meter.stop();
        waitFor([] { return false; }, 100);
        std::int64_t heardStep = 0;
        for (const auto& block : recorder.blocksSince(started)) {
            if (block.peak > kHeard) {
                heardStep = block.firstLoudNs();
                break;
            }
        }
        if (heardStep != 0 && meterStep != 0)
            meterLags.push_back(static_cast<double>(meterStep - heardStep) / 1e6);
    }
    printFigures("meter's step after the sound's step heard", meterLags);
    // A start on the second: the first sample heard against the time asked for.
    std::vector<double> startErrors;
    if (!engine->open(slot, tone)) return fail("the tone no longer opens");
    for (int run = 0; run < kRuns; ++run) {
        endNs = 0;
        const std::int64_t at = selvio::steadyNowNs() + 300'000'000;
        engine->playAt(slot, at);
        if (!waitFor([&] { return endNs != 0; }, 3000)) continue;
        waitFor([] { return false; }, 100);
        for (const auto& block : recorder.blocksSince(at - 200'000'000)) {
            if (block.peak > kHeard) {
                startErrors.push_back(static_cast<double>(block.firstLoudNs() - at) / 1e6);
                break;
            }
        }
        if (!engine->open(slot, tone)) return fail("the tone no longer opens");
    }
    printFigures("start on the second: heard after its time", startErrors);
    // Fades at the sink: the largest change of level between two blocks of 5.3 ms in a row, as a
    // share of the level before the fade (a cut would be all of it at once).
    const QString longTone = dir.filePath(QStringLiteral("long.wav"));
    spec.seconds = 4.0;
    if (!selvio::test::writeTone(longTone, spec)) return fail("the long tone is not written");
    for (const double seconds : {0.1, 2.0}) {
        std::vector<double> steps;
        for (int run = 0; run < 3; ++run) {
            if (!engine->open(slot, longTone)) return fail("the long tone does not open");
            endNs = 0;
            engine->play(slot);
            waitFor([] { return false; }, 500);
            const std::int64_t fadeAsked = selvio::steadyNowNs();
            engine->fade(slot, seconds);
            if (!waitFor([&] { return endNs != 0; }, 5000)) continue;
            waitFor([] { return false; }, 100);
            const auto blocks = recorder.blocksSince(fadeAsked - 50'000'000);
            std::vector<float> levels;  // per 4 recorder blocks: 256 frames, 5.3 ms
            for (std::size_t at = 0; at + 4 <= blocks.size(); at += 4)
                levels.push_back(std::max({blocks[at].peak, blocks[at + 1].peak,
                                           blocks[at + 2].peak, blocks[at + 3].peak}));
            float largest = 0.0f;
            for (std::size_t i = 1; i < levels.size(); ++i)
                largest = std::max(largest, std::fabs(levels[i] - levels[i - 1]));
            steps.push_back(100.0 * largest / kLoud);
        }
        std::sort(steps.begin(), steps.end());
        if (!steps.empty())
            std::printf(
                "  fade over %.1f s: largest level step between 5.3 ms blocks %.1f %% of "
                "full level (worst of %zu)\n",
                seconds, steps.back(), steps.size());
    }
    engine->releaseSlot(slot);
    selvio::AudioEngine::release();
    return 0;
}
