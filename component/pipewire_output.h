#pragma once
// Output as a PipeWire node of its own. Through pipewire-pulse a client's audio waits in that
// bridge's queue, which it keeps at a quarter of a graph cycle and more, behind the graph's own
// cycle; a native stream is asked for its frames by the graph itself, on PipeWire's real-time
// data thread, one short cycle before the sink plays them.

#include "component/audio_output.h"

#include <atomic>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_hook;

namespace selvio {

class PipeWireOutput final : public AudioOutput {
public:
    // Null when no PipeWire server answers, or it gives the stream no format. A named device
    // that does not exist gives the default one (the session manager links the stream there).
    static std::unique_ptr<PipeWireOutput> open(const OutputRequest& request,
                                                RenderFunction render);
    ~PipeWireOutput() override;
    PipeWireOutput(const PipeWireOutput&) = delete;
    PipeWireOutput& operator=(const PipeWireOutput&) = delete;

    DeviceFormat format() const override { return format_; }
    int periodFrames() const override { return periodFrames_; }
    void start() override;
    bool lost() const override;
    bool realtime() const override { return realtime_.load(std::memory_order_relaxed); }
    QString kind() const override { return QStringLiteral("pipewire"); }

private:
    explicit PipeWireOutput(RenderFunction render);
    bool connectCore();
    bool connectStream(const QString& device);
    // Data thread: fills one buffer of the graph's cycle.
    void process();
    // PipeWire's callbacks, defined beside the code that registers them.
    struct Callbacks;

    RenderFunction render_;
    DeviceFormat format_;
    int periodFrames_ = 0;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<spa_hook> coreListener_;
    std::unique_ptr<spa_hook> streamListener_;
    std::atomic<bool> started_{false};
    std::atomic<bool> coreLost_{false};
    std::atomic<bool> streamLost_{false};
    std::atomic<bool> realtime_{false};
    bool realtimeChecked_ = false;  // data thread only
};

}  // namespace selvio
