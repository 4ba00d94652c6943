#include "component/pulse_output.h"

#include "component/realtime.h"

#include <QCoreApplication>
#include <pulse/pulseaudio.h>

#include <algorithm>

namespace selvio {

namespace {

// The server asks for this much at a time, and keeps this much queued ahead of the speakers. With
// the writing thread real-time, a few milliseconds of queue outlast any wait for the CPU.
constexpr int kRequestFrames = 128;   // 2.7 ms at 48 kHz
constexpr int kQueuedFrames = 256;    // 5.3 ms at 48 kHz
// How long opening may wait for a server that answers slowly (a server that is absent fails
// at once).
constexpr pa_usec_t kConnectTimeoutUs = 1'500'000;

std::uint32_t bytesOf(int frames, const DeviceFormat& format) {
    return static_cast<std::uint32_t>(frames * format.channels) * sizeof(float);
}

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(const OutputRequest& request, RenderFunction render) {
    std::unique_ptr<PulseOutput> output(new PulseOutput(std::move(render)));
    output->format_ = request.format;
    if (!output->connectContext()) return nullptr;
    pa_threaded_mainloop_lock(output->loop_);
    bool connected = !request.device.isEmpty() && output->connectStream(request.device);
    // A device that is missing (unplugged, renamed) gives way to the default output.
    if (!connected) connected = output->connectStream(QString());
    pa_threaded_mainloop_unlock(output->loop_);
    if (!connected) return nullptr;
    // Refused directly (no root, no RLIMIT_RTPRIO): the desktop's RealtimeKit may still grant it.
    if (!output->realtime_ && output->audioThread_ != 0) askRealtimeKit(output->audioThread_, output->grantedByRealtimeKit_);
    return output;
}

std::optional<QStringList> PulseOutput::sinkNames() {
    std::unique_ptr<PulseOutput> probe(new PulseOutput(RenderFunction()));
    if (!probe->connectContext()) return std::nullopt;
    struct Listing {
        PulseOutput* probe;
        QStringList names;
        bool done = false;
    } listing{probe.get(), {}, false};
    pa_threaded_mainloop_lock(probe->loop_);
    pa_operation* operation = pa_context_get_sink_info_list(
        probe->context_,
        [](pa_context*, const pa_sink_info* info, int last, void* userdata) {
            auto* l = static_cast<Listing*>(userdata);
            if (last != 0) {
                l->done = true;
                pa_threaded_mainloop_signal(l->probe->loop_, 0);
            } else if (info != nullptr) {
                l->names << QString::fromUtf8(info->name);
            }
        },
        &listing);
    const bool listed = operation != nullptr && probe->waitFor([&] { return listing.done || probe->contextLost_; });
    if (operation != nullptr) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(probe->loop_);
    if (!listed || !listing.done) return std::nullopt;
    return listing.names;
}

PulseOutput::~PulseOutput() {
    // With the loop thread ended, nothing calls back into this object any more.
    if (loop_ != nullptr) pa_threaded_mainloop_stop(loop_);
    if (stream_ != nullptr) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
}

bool PulseOutput::connectContext() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    pa_proplist* properties = pa_proplist_new();
    if (properties == nullptr) return false;
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, QCoreApplication::applicationName().toUtf8().constData());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "selvioplayer");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "selvioplayer");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), nullptr, properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) return false;
    pa_context_set_state_callback(context_, &PulseOutput::contextState, this);
    // No autospawn: where no server runs, SDL's other drivers take over.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    pa_threaded_mainloop_lock(loop_);
    const bool ready = waitFor([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    const bool good = ready && pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
    return good;
}

// Loop's lock held.
bool PulseOutput::connectStream(const QString& device) {
    if (stream_ != nullptr) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    streamLost_ = false;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format_.rate),
                              static_cast<std::uint8_t>(format_.channels)};
    if (!pa_sample_spec_valid(&spec)) return false;
    pa_proplist* properties = pa_proplist_new();
    if (properties == nullptr) return false;
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pa_stream_new_with_proplist(context_, "Jingles", &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::streamWrite, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesOf(kQueuedFrames, format_);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = bytesOf(kRequestFrames, format_);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const QByteArray name = device.toUtf8();
    // Latency adjusted: the queue asked for is the whole way to the speakers, the sink's own
    // buffer included, so the server shortens the sink's buffer to match.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED);
    if (pa_stream_connect_playback(stream_, name.isEmpty() ? nullptr : name.constData(), &attributes, flags, nullptr,
                                   nullptr) < 0)
        return false;
    const bool settled = waitFor([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
    const int bytesPerFrame = format_.channels * static_cast<int>(sizeof(float));
    periodFrames_ = granted != nullptr ? std::max(kRequestFrames, static_cast<int>(granted->minreq) / bytesPerFrame) : kRequestFrames;
    return true;
}

template <class Done> bool PulseOutput::waitFor(Done done) {
    timedOut_ = false;
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + kConnectTimeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* self = static_cast<PulseOutput*>(userdata);
            self->timedOut_ = true;
            pa_threaded_mainloop_signal(self->loop_, 0);
        },
        this);
    while (!done() && !timedOut_) pa_threaded_mainloop_wait(loop_);
    if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return !timedOut_ || done();
}

void PulseOutput::start() { started_.store(true, std::memory_order_release); }

bool PulseOutput::lost() const { return contextLost_.load() || streamLost_.load(); }

// Loop thread.
void PulseOutput::contextState(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->contextLost_ = true;
    pa_threaded_mainloop_signal(self->loop_, 0);
}

// Loop thread.
void PulseOutput::streamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && self->audioThread_ == 0) {
        // Before the first sample is asked for: the thread that writes them runs real-time.
        self->audioThread_ = currentThreadId();
        self->realtime_ = makeCurrentThreadRealtime();
    }
    if (!PA_STREAM_IS_GOOD(state)) self->streamLost_ = true;
    pa_threaded_mainloop_signal(self->loop_, 0);
}

// Loop thread, the audio thread of this output: renders what the server asks for straight into
// the server's shared memory.
void PulseOutput::streamWrite(pa_stream* stream, std::size_t bytes, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const std::size_t frameBytes = static_cast<std::size_t>(self->format_.channels) * sizeof(float);
    const bool started = self->started_.load(std::memory_order_acquire);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
        size = std::min(size, bytes);
        size -= size % frameBytes;
        if (size == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        const std::span<float> out(static_cast<float*>(data), size / sizeof(float));
        if (started) {
            self->render_(out);
        } else {
            std::fill(out.begin(), out.end(), 0.0f);
        }
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= size;
    }
}

}  // namespace selvio
