#pragma once
// Output through PulseAudio's native API (pipewire-pulse answers it too, where PipeWire's own
// API is not reached). It keeps a queue in the server deep enough to outlast any wait for the
// CPU under load, written from the client's own real-time thread as the server asks. Neither a
// press nor a STOP waits behind that queue: the part of it that has not played yet is written
// again with the new voice mixed in and the stopped one faded out, and the server takes it in
// place of the old.

#include "base/wake_up.h"
#include "component/output/audio_output.h"
#include "component/output/output_feed.h"
#include "component/output/queued_copy.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_io_event;

namespace selvio {

class PulseOutput final : public AudioOutput {
public:
    // Null when no server answers. A named device that does not exist gives the default one.
    static std::unique_ptr<AudioOutput> open(const OutputRequest& request);
    // The sinks' names, or nothing when no server answers.
    static std::optional<QStringList> deviceNames();
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    DeviceFormat format() const override { return format_; }
    int periodFrames() const override { return periodFrames_; }
    // From here on the source's new work (the commands sent to the mixer) wakes the loop thread,
    // which writes what it changes over the queued audio.
    void start(AudioSource& source) override;
    bool lost() const override;
    QString kind() const override { return QStringLiteral("pulseaudio"); }
    bool realtime() const override { return feed_.realtime(); }
    std::optional<std::int64_t> rewriteLeadNs() const override;

private:
    explicit PulseOutput(const DeviceFormat& format);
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
    // Loop thread: mixes voices just started into the queued audio that has not played yet.
    void rewriteQueued();
    std::int64_t heardNsOfNextWrite() const;

    MixFeed feed_;
    DeviceFormat format_;
    int periodFrames_ = 0;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool timedOut_ = false;  // under the loop's lock
    std::atomic<bool> contextLost_{false};
    std::atomic<bool> streamLost_{false};
    WakeUp commandsWake_;  // the source has new work for renderOver
    pa_io_event* commandsEvent_ = nullptr;
    QueuedCopy written_;  // loop thread: what was written last, for writing it again
};

}  // namespace selvio
