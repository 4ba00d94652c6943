#include "component/output/pulse_output.h"

#include "base/steady_clock.h"
#include "component/output/pulse_library.h"
#include "component/output/realtime.h"

#include <QCoreApplication>

#include <algorithm>

namespace selvio {

namespace {

// The server asks for this much at a time, and keeps this much queued ahead of the speakers:
// enough to outlast the server's own main thread stalling, which carries every client's audio on
// its way to the sink and waits for the CPU under load and for other clients (a volume panel
// listing the streams). Neither a press nor a STOP waits behind the queue: both are written
// over it.
constexpr int kRequestFrames = 240;  // 5 ms at 48 kHz
constexpr int kQueuedFrames = 9600;  // 200 ms at 48 kHz
// A new voice starts (and a stopped one begins its fade) this far ahead of what the speakers play
// now: the time for the rewritten audio to reach the server's sink, with room for error in the
// server's timing estimate. Measured under a busy server, 3.5 ms lets a STOP fall silent within
// 10 ms; a start cut by a fraction of a millisecond, when the server stalls longer than the lead,
// came as rarely at 4 ms as at 3.5.
constexpr pa_usec_t kRewriteLeadUs = 3'500;
// Less than this queued after the lead, and the next request (due within kRequestFrames) serves.
constexpr std::int64_t kLeastRewriteFrames = 64;
// How long opening may wait for a server that answers slowly (a server that is absent fails
// at once).
constexpr pa_usec_t kConnectTimeoutUs = 1'500'000;

// Only once pulseLibrary() has given the library.
const PulseLibrary& pa() { return *pulseLibrary(); }

std::uint32_t bytesOf(int frames, const DeviceFormat& format) {
    return static_cast<std::uint32_t>(frames * format.channels) * sizeof(float);
}

}  // namespace

PulseOutput::PulseOutput(const DeviceFormat& format)
    : format_(format),
      written_(static_cast<std::size_t>(kRewritableSeconds * format.rate), format.channels) {}

std::unique_ptr<AudioOutput> PulseOutput::open(const OutputRequest& request) {
    if (pulseLibrary() == nullptr) return nullptr;
    std::unique_ptr<PulseOutput> output(new PulseOutput(request.format));
    if (!output->connectContext() || !output->listenForCommands()) return nullptr;
    pa().threaded_mainloop_lock(output->loop_);
    const bool connected = connectDeviceOrDefault(
        request.device, [&](const QString& device) { return output->connectStream(device); });
    pa().threaded_mainloop_unlock(output->loop_);
    if (!connected) return nullptr;
    // Refused directly (no root, no RLIMIT_RTPRIO): the desktop's RealtimeKit may still grant it.
    output->feed_.askRealtimeKitIfRefused();
    return output;
}

std::optional<QStringList> PulseOutput::deviceNames() {
    if (pulseLibrary() == nullptr) return std::nullopt;
    std::unique_ptr<PulseOutput> probe(new PulseOutput(DeviceFormat{}));
    if (!probe->connectContext()) return std::nullopt;
    struct Listing {
        PulseOutput* probe;
        QStringList names;
        bool done = false;
    } listing{probe.get(), {}, false};
    pa().threaded_mainloop_lock(probe->loop_);
    pa_operation* operation = pa().context_get_sink_info_list(
        probe->context_,
        [](pa_context*, const pa_sink_info* info, int last, void* userdata) {
            auto* l = static_cast<Listing*>(userdata);
            if (last != 0) {
                l->done = true;
                pa().threaded_mainloop_signal(l->probe->loop_, 0);
            } else if (info != nullptr) {
                l->names << QString::fromUtf8(info->name);
            }
        },
        &listing);
    const bool listed =
        operation != nullptr && probe->waitFor([&] { return listing.done || probe->contextLost_; });
    if (operation != nullptr) {
        pa().operation_cancel(operation);
        pa().operation_unref(operation);
    }
    pa().threaded_mainloop_unlock(probe->loop_);
    if (!listed || !listing.done) return std::nullopt;
    return listing.names;
}

PulseOutput::~PulseOutput() {
    // With the loop thread ended, nothing calls back into this object any more; the source, which
    // outlives the output, no longer wakes it.
    if (loop_ != nullptr) pa().threaded_mainloop_stop(loop_);
    if (AudioSource* source = feed_.source()) source->wakeOnCommands(nullptr);
    if (commandsEvent_ != nullptr) pa().threaded_mainloop_get_api(loop_)->io_free(commandsEvent_);
    if (stream_ != nullptr) {
        pa().stream_disconnect(stream_);
        pa().stream_unref(stream_);
    }
    if (context_ != nullptr) {
        pa().context_disconnect(context_);
        pa().context_unref(context_);
    }
    if (loop_ != nullptr) pa().threaded_mainloop_free(loop_);
}

bool PulseOutput::connectContext() {
    loop_ = pa().threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    pa_proplist* properties = pa().proplist_new();
    if (properties == nullptr) return false;
    pa().proplist_sets(properties, PA_PROP_APPLICATION_NAME,
                       QCoreApplication::applicationName().toUtf8().constData());
    pa().proplist_sets(properties, PA_PROP_APPLICATION_ID, "selvioplayer");
    pa().proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "selvioplayer");
    context_ =
        pa().context_new_with_proplist(pa().threaded_mainloop_get_api(loop_), nullptr, properties);
    pa().proplist_free(properties);
    if (context_ == nullptr) return false;
    pa().context_set_state_callback(context_, &PulseOutput::contextState, this);
    // No autospawn: where no server runs, the next output in the table takes over.
    if (pa().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa().threaded_mainloop_start(loop_) < 0) return false;
    pa().threaded_mainloop_lock(loop_);
    const bool ready = waitFor([this] {
        const pa_context_state_t state = pa().context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    const bool good = ready && pa().context_get_state(context_) == PA_CONTEXT_READY;
    pa().threaded_mainloop_unlock(loop_);
    return good;
}

// Loop's lock held.
bool PulseOutput::connectStream(const QString& device) {
    if (stream_ != nullptr) {
        pa().stream_disconnect(stream_);
        pa().stream_unref(stream_);
        stream_ = nullptr;
    }
    streamLost_ = false;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format_.rate),
                              static_cast<std::uint8_t>(format_.channels)};
    if (!pa().sample_spec_valid(&spec)) return false;
    pa_proplist* properties = pa().proplist_new();
    if (properties == nullptr) return false;
    pa().proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pa().stream_new_with_proplist(context_, "Jingles", &spec, nullptr, properties);
    pa().proplist_free(properties);
    if (stream_ == nullptr) return false;
    pa().stream_set_state_callback(stream_, &PulseOutput::streamState, this);
    pa().stream_set_write_callback(stream_, &PulseOutput::streamWrite, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesOf(kQueuedFrames, format_);
    // Playing starts, and starts again after an underrun, once one request is queued rather
    // than the whole queue.
    attributes.prebuf = bytesOf(kRequestFrames, format_);
    attributes.minreq = bytesOf(kRequestFrames, format_);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const QByteArray name = device.toUtf8();
    // Latency adjusted: the queue asked for is the whole way to the speakers, the sink's own
    // buffer included, so the server shortens the sink's buffer to match.
    // Timing interpolated between the server's updates: how much is queued ahead of the speakers
    // is known at a press without asking the server.
    // Not held monotonic: the first updates can put the stream's time far ahead (the sink still
    // holding what it rendered before the stream joined), and a time kept from going back would
    // read as nothing queued until the speakers caught up with it, a second or two in which every
    // press would wait behind the whole queue.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED | PA_STREAM_INTERPOLATE_TIMING |
        PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
    if (pa().stream_connect_playback(stream_, name.isEmpty() ? nullptr : name.constData(),
                                     &attributes, flags, nullptr, nullptr) < 0)
        return false;
    const bool settled = waitFor([this] {
        const pa_stream_state_t state = pa().stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa().stream_get_state(stream_) != PA_STREAM_READY) return false;
    const pa_buffer_attr* granted = pa().stream_get_buffer_attr(stream_);
    const int bytesPerFrame = format_.channels * static_cast<int>(sizeof(float));
    periodFrames_ = granted != nullptr ? std::max(kRequestFrames,
                                                  static_cast<int>(granted->minreq) / bytesPerFrame)
                                       : kRequestFrames;
    return true;
}

template <class Done>
bool PulseOutput::waitFor(Done done) {
    timedOut_ = false;
    pa_time_event* timer = pa().context_rttime_new(
        context_, pa().rtclock_now() + kConnectTimeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* self = static_cast<PulseOutput*>(userdata);
            self->timedOut_ = true;
            pa().threaded_mainloop_signal(self->loop_, 0);
        },
        this);
    while (!done() && !timedOut_) pa().threaded_mainloop_wait(loop_);
    if (timer != nullptr) pa().threaded_mainloop_get_api(loop_)->time_free(timer);
    return !timedOut_ || done();
}

// The loop thread hears of new commands through a wake-up it polls beside the server's socket.
bool PulseOutput::listenForCommands() {
    if (!commandsWake_.valid()) return false;
    pa().threaded_mainloop_lock(loop_);
    commandsEvent_ = pa().threaded_mainloop_get_api(loop_)->io_new(
        pa().threaded_mainloop_get_api(loop_), commandsWake_.fd(), PA_IO_EVENT_INPUT,
        [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* userdata) {
            auto* self = static_cast<PulseOutput*>(userdata);
            self->commandsWake_.drain();
            self->rewriteQueued();
        },
        this);
    pa().threaded_mainloop_unlock(loop_);
    return commandsEvent_ != nullptr;
}

void PulseOutput::start(AudioSource& source) {
    feed_.start(source);
    source.wakeOnCommands(&commandsWake_);
}

bool PulseOutput::lost() const { return contextLost_.load() || streamLost_.load(); }

// Loop thread.
void PulseOutput::contextState(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    if (!PA_CONTEXT_IS_GOOD(pa().context_get_state(context))) self->contextLost_ = true;
    pa().threaded_mainloop_signal(self->loop_, 0);
}

// Loop thread.
void PulseOutput::streamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const pa_stream_state_t state = pa().stream_get_state(stream);
    // Before the first sample is asked for: the thread that writes them runs real-time.
    if (state == PA_STREAM_READY) self->feed_.enterAudioThread();
    if (!PA_STREAM_IS_GOOD(state)) self->streamLost_ = true;
    pa().threaded_mainloop_signal(self->loop_, 0);
}

// Loop thread, the audio thread of this output: renders what the server asks for straight into
// the server's shared memory.
void PulseOutput::streamWrite(pa_stream* stream, std::size_t bytes, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const std::size_t frameBytes = static_cast<std::size_t>(self->format_.channels) * sizeof(float);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa().stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
        size = std::min(size, bytes);
        size -= size % frameBytes;
        if (size == 0) {
            pa().stream_cancel_write(stream);
            return;
        }
        const std::span<float> out(static_cast<float*>(data), size / sizeof(float));
        self->feed_.render(out, self->heardNsOfNextWrite());
        // Copied before the write: the written block belongs to the server.
        self->written_.append(out);
        if (pa().stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= size;
    }
}

// Loop thread: when audio written now is heard. The stream's latency is the time from now until
// a sample written now leaves the sink: what is queued ahead of it plus the sink's own buffer,
// interpolated by the library between the server's timing updates. 0 (unknown) until the first
// update has come.
std::int64_t PulseOutput::heardNsOfNextWrite() const {
    pa_usec_t latencyUs = 0;
    int negative = 0;
    const std::int64_t now = steadyNowNs();
    if (pa().stream_get_latency(stream_, &latencyUs, &negative) < 0) return 0;
    const auto latencyNs = static_cast<std::int64_t>(latencyUs) * 1000;
    return negative != 0 ? now - latencyNs : now + latencyNs;
}

std::optional<std::int64_t> PulseOutput::rewriteLeadNs() const {
    return static_cast<std::int64_t>(kRewriteLeadUs) * 1000;
}

// Loop thread. The queued audio from the lead on is written again with the commands taken in (new
// voices mixed in, stopped ones faded out):
// a write that seeks back over it replaces it in the server, which has its sink render it again
// where the sink had already taken it.
void PulseOutput::rewriteQueued() {
    AudioSource* source = feed_.source();
    if (source == nullptr || stream_ == nullptr ||
        pa().stream_get_state(stream_) != PA_STREAM_READY)
        return;
    pa_usec_t queuedUs = 0;
    int negative = 0;
    if (pa().stream_get_latency(stream_, &queuedUs, &negative) < 0 || negative != 0 ||
        queuedUs <= kRewriteLeadUs)
        return;
    const auto replaceable = static_cast<std::int64_t>(
        (queuedUs - kRewriteLeadUs) * static_cast<pa_usec_t>(format_.rate) / PA_USEC_PER_SEC);
    const auto reach = static_cast<std::int64_t>(kRewritableSeconds * format_.rate);
    std::int64_t frames =
        std::min({replaceable, reach, static_cast<std::int64_t>(written_.capacityFrames()),
                  static_cast<std::int64_t>(written_.writtenFrames())});
    if (frames < kLeastRewriteFrames) return;
    const std::size_t frameBytes = static_cast<std::size_t>(format_.channels) * sizeof(float);
    void* data = nullptr;
    std::size_t size = static_cast<std::size_t>(frames) * frameBytes;
    if (pa().stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
    frames = std::min(frames, static_cast<std::int64_t>(size / frameBytes));
    size = static_cast<std::size_t>(frames) * frameBytes;
    const std::span<float> queued(static_cast<float*>(data), size / sizeof(float));
    const std::uint64_t from = written_.writtenFrames() - static_cast<std::uint64_t>(frames);
    written_.read(from, queued);
    if (frames <= 0 || !source->renderOver(queued)) {
        pa().stream_cancel_write(stream_);
        return;
    }
    written_.rewindTo(from);
    written_.append(queued);
    // Ends where the queue ends: what follows is written as the server asks, as before. A write
    // that fails leaves the old queue playing; a broken stream reports itself through its state.
    if (pa().stream_write(stream_, data, size, nullptr, -static_cast<std::int64_t>(size),
                          PA_SEEK_RELATIVE) < 0)
        return;
}

}  // namespace selvio
