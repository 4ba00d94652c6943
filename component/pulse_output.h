#pragma once
// Output through PulseAudio's native API (pipewire-pulse answers it too, where PipeWire's own
// API is not reached). It keeps a queue in the server deep enough to outlast any wait for the
// CPU under load, written from the client's own real-time thread as the server asks. Neither a
// press nor a STOP waits behind that queue: the part of it that has not played yet is written
// again with the new voice mixed in and the stopped one faded out, and the server takes it in
// place of the old.

#include "component/audio_output.h"
#include "settings/file_descriptor.h"

#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_io_event;

namespace selvio {

class PulseOutput final : public AudioOutput {
public:
    // Null when no server answers. A named device that does not exist gives the default one.
    static std::unique_ptr<PulseOutput> open(const OutputRequest& request, RenderFunction render,
                                             RenderOverFunction renderOver = {});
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
        return realtime_.load(std::memory_order_relaxed) ||
               grantedByRealtimeKit_->load(std::memory_order_relaxed);
    }
    QString kind() const override { return QStringLiteral("pulse"); }
    void commandsSent() override;

private:
    PulseOutput(RenderFunction render, RenderOverFunction renderOver)
        : render_(std::move(render)), renderOver_(std::move(renderOver)) {}
    bool listenForCommands();
    bool connectContext();
    bool connectStream(const QString& device);
    // GUI thread with the loop's lock held: waits for the loop thread until done() holds or the
    // deadline passes; false on the deadline.
    template <class Done>
    bool waitFor(Done done);
    static void contextState(pa_context* context, void* userdata);
    static void streamState(pa_stream* stream, void* userdata);
    static void streamWrite(pa_stream* stream, std::size_t bytes, void* userdata);
    // Loop thread: keeps a copy of what was written, for writing it again with a new voice in.
    void remember(std::span<const float> written);
    void recall(std::uint64_t fromFrame, std::span<float> into) const;
    // Loop thread: mixes voices just started into the queued audio that has not played yet.
    void rewriteQueued();

    RenderFunction render_;
    RenderOverFunction renderOver_;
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
    std::shared_ptr<std::atomic<bool>> grantedByRealtimeKit_ =
        std::make_shared<std::atomic<bool>>(false);
    std::atomic<pid_t> audioThread_{0};
    FileDescriptor commandsFd_;  // eventfd: the GUI thread sent the mixer commands
    pa_io_event* commandsEvent_ = nullptr;
    std::vector<float> history_;       // the last frames written, a ring indexed by frame number
    std::uint64_t writtenFrames_ = 0;  // loop thread
};

}  // namespace selvio
