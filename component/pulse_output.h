#pragma once
// Output through the sound server's native API (libpulse; PipeWire answers it through
// pipewire-pulse). It keeps only a few milliseconds queued in the server, written from the
// client's own real-time thread as the server asks, so a press is heard that much sooner than
// through SDL's driver, which keeps a whole period and more waiting in the server.

#include "component/audio_output.h"

#include <atomic>
#include <memory>
#include <optional>
#include <sys/types.h>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace selvio {

class PulseOutput final : public AudioOutput {
public:
    // Null when no server answers. A named device that does not exist gives the default one.
    static std::unique_ptr<PulseOutput> open(const OutputRequest& request, RenderFunction render);
    // The sinks' names, or nothing when no server answers.
    static std::optional<QStringList> sinkNames();
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    DeviceFormat format() const override { return format_; }
    int periodFrames() const override { return periodFrames_; }
    void start() override;
    bool lost() const override;
    bool realtime() const override {
        return realtime_.load(std::memory_order_relaxed) || grantedByRealtimeKit_->load(std::memory_order_relaxed);
    }
    QString kind() const override { return QStringLiteral("pulse"); }

private:
    explicit PulseOutput(RenderFunction render) : render_(std::move(render)) {}
    bool connectContext();
    bool connectStream(const QString& device);
    // GUI thread with the loop's lock held: waits for the loop thread until done() holds or the
    // deadline passes; false on the deadline.
    template <class Done> bool waitFor(Done done);
    static void contextState(pa_context* context, void* userdata);
    static void streamState(pa_stream* stream, void* userdata);
    static void streamWrite(pa_stream* stream, std::size_t bytes, void* userdata);

    RenderFunction render_;
    DeviceFormat format_;
    int periodFrames_ = 0;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool timedOut_ = false;  // under the loop's lock
    std::atomic<bool> started_{false};
    std::atomic<bool> contextLost_{false};
    std::atomic<bool> streamLost_{false};
    std::atomic<bool> realtime_{false};  // granted by the kernel to the audio thread itself
    std::shared_ptr<std::atomic<bool>> grantedByRealtimeKit_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<pid_t> audioThread_{0};
};

}  // namespace selvio
