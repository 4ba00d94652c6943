#pragma once
// Output as a PipeWire node of its own. Through pipewire-pulse a client's audio waits in that
// bridge's queue, which it keeps at a quarter of a graph cycle and more, behind the graph's own
// cycle; a native stream is asked for its frames by the graph itself, on PipeWire's real-time
// data thread, one short cycle before the sink plays them.

#include "base/pipewire_client.h"
#include "component/output/audio_output.h"
#include "component/output/output_feed.h"

#include <atomic>
#include <memory>
#include <optional>

namespace selvio {

class PipeWireOutput final : public AudioOutput {
public:
    // Null when no PipeWire server answers, or it gives the stream no format. A named device
    // that does not exist gives the default one (the session manager links the stream there).
    static std::unique_ptr<AudioOutput> open(const OutputRequest& request);
    // The names of the server's sinks (as PipeWire's registry lists its nodes), or nothing when
    // no PipeWire server answers.
    static std::optional<QStringList> deviceNames();
    ~PipeWireOutput() override;
    PipeWireOutput(const PipeWireOutput&) = delete;
    PipeWireOutput& operator=(const PipeWireOutput&) = delete;

    DeviceFormat format() const override { return format_; }
    int periodFrames() const override { return periodFrames_; }
    void start(AudioSource& source) override { feed_.start(source); }
    bool lost() const override;
    QString kind() const override { return QStringLiteral("pipewire"); }
    bool realtime() const override { return feed_.realtime(); }

private:
    PipeWireOutput();
    bool connectStream(const QString& device);
    // Data thread: fills one buffer of the graph's cycle.
    void process();
    std::int64_t heardNsOfThisCycle() const;
    // PipeWire's callbacks, defined beside the code that registers them.
    struct Callbacks;

    pipewire::Client client_;  // destroyed last: the stream is made on its core
    MixFeed feed_;
    DeviceFormat format_;
    int periodFrames_ = 0;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<spa_hook> streamListener_;
    std::unique_ptr<spa_hook> registryListener_;
    std::atomic<bool> streamLost_{false};
    QStringList sinks_;  // under the loop's lock: the sinks the registry announced
};

}  // namespace selvio
