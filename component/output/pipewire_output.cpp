#include "component/output/pipewire_output.h"

#include <spa/param/audio/format-utils.h>
#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>

namespace selvio {

namespace {

// The graph cycle this stream asks for: the shortest cycle any node asks for is the one the
// graph runs, so a press waits at most this long before its first frames are rendered.
constexpr int kLatencyFrames = 128;  // 2.7 ms at 48 kHz
// How long opening may wait for the server to give the stream a format and link it, and listing
// for the server to name its sinks.
constexpr std::int64_t kConnectTimeoutNs = 1'500'000'000;

}  // namespace

struct PipeWireOutput::Callbacks {
    static void global(void* userdata, std::uint32_t /*id*/, std::uint32_t /*permissions*/,
                       const char* type, std::uint32_t /*version*/, const spa_dict* props) {
        if (type == nullptr || props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0)
            return;
        const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        if (mediaClass == nullptr || name == nullptr || std::strcmp(mediaClass, "Audio/Sink") != 0)
            return;
        static_cast<PipeWireOutput*>(userdata)->sinks_ << QString::fromUtf8(name);
    }

    static void stateChanged(void* userdata, pw_stream_state /*old*/, pw_stream_state state,
                             const char* /*error*/) {
        auto* self = static_cast<PipeWireOutput*>(userdata);
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            self->streamLost_ = true;
        pw_thread_loop_signal(self->client_.loop(), false);
    }

    static void process(void* userdata) { static_cast<PipeWireOutput*>(userdata)->process(); }

    static pw_registry_events registryEvents() {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = &global;
        return events;
    }

    static pw_stream_events streamEvents() {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = &stateChanged;
        events.process = &process;
        return events;
    }

    // The listeners keep pointers to these tables for as long as they are registered.
    static inline const pw_stream_events kStreamEvents = streamEvents();
    static inline const pw_registry_events kRegistryEvents = registryEvents();
};

PipeWireOutput::PipeWireOutput()
    : streamListener_(std::make_unique<spa_hook>()),
      registryListener_(std::make_unique<spa_hook>()) {}

std::unique_ptr<AudioOutput> PipeWireOutput::open(const OutputRequest& request) {
    std::unique_ptr<PipeWireOutput> output(new PipeWireOutput());
    output->format_ = request.format;
    output->periodFrames_ = kLatencyFrames;
    // Fails at once where no PipeWire server listens; the next kind of output takes over. The
    // real-time client settings give the data thread the priority PipeWire gives its own data
    // threads, so no other real-time thread delays a cycle.
    if (!output->client_.connect("selvio-pipewire")) return nullptr;
    pw_thread_loop_lock(output->client_.loop());
    const bool connected = output->connectStream(request.device);
    pw_thread_loop_unlock(output->client_.loop());
    if (!connected) return nullptr;
    return output;
}

std::optional<QStringList> PipeWireOutput::deviceNames() {
    std::unique_ptr<PipeWireOutput> probe(new PipeWireOutput());
    pipewire::Client& client = probe->client_;
    if (!client.connect("selvio-pipewire")) return std::nullopt;
    pw_thread_loop_lock(client.loop());
    pw_registry* registry = pipewire::registryOf(client.core());
    bool listed = false;
    if (registry != nullptr) {
        pipewire::listenToRegistry(registry, probe->registryListener_.get(),
                                   &Callbacks::kRegistryEvents, probe.get());
        // The registry announces every object there is before it answers a round trip.
        auto deadline = client.deadlineIn(kConnectTimeoutNs);
        listed = deadline && client.roundTrip(*deadline);
        spa_hook_remove(probe->registryListener_.get());
        pipewire::destroyRegistry(registry);
    }
    const QStringList names = probe->sinks_;
    pw_thread_loop_unlock(client.loop());
    if (!listed) return std::nullopt;
    return names;
}

PipeWireOutput::~PipeWireOutput() {
    // With the loop thread ended, nothing calls back into this object any more; the client lets
    // go of the connection after the stream is gone.
    client_.stop();
    if (stream_ != nullptr) pw_stream_destroy(stream_);
}

// Loop's lock held.
bool PipeWireOutput::connectStream(const QString& device) {
    const QByteArray latency =
        QByteArray::number(kLatencyFrames) + '/' + QByteArray::number(format_.rate);
    const QByteArray application = QCoreApplication::applicationName().toUtf8();
    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_NODE_LATENCY, latency.constData(), PW_KEY_APP_NAME, application.constData(),
        PW_KEY_APP_ID, "selvioplayer", PW_KEY_APP_ICON_NAME, "selvioplayer", nullptr);
    if (properties == nullptr) return false;
    if (!device.isEmpty())
        pw_properties_set(properties, PW_KEY_TARGET_OBJECT, device.toUtf8().constData());
    stream_ = pw_stream_new(client_.core(), "Jingles", properties);  // takes the properties
    if (stream_ == nullptr) return false;
    pw_stream_add_listener(stream_, streamListener_.get(), &Callbacks::kStreamEvents, this);

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = static_cast<std::uint32_t>(format_.rate);
    info.channels = static_cast<std::uint32_t>(format_.channels);
    if (format_.channels == 2) {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    } else {
        info.flags = SPA_AUDIO_FLAG_UNPOSITIONED;
    }
    std::array<std::uint8_t, 1024> podBuffer{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, podBuffer.data(), static_cast<std::uint32_t>(podBuffer.size()));
    std::array<const spa_pod*, 1> params{
        spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    if (params[0] == nullptr) return false;
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params.data(),
                          static_cast<std::uint32_t>(params.size())) < 0)
        return false;

    // Streaming once the session manager linked it; a stream that got its format but no link
    // yet still plays as soon as it is linked.
    auto deadline = client_.deadlineIn(kConnectTimeoutNs);
    if (!deadline) return false;
    pw_stream_state state = pw_stream_get_state(stream_, nullptr);
    while (state != PW_STREAM_STATE_STREAMING && !streamLost_ && !client_.lost()) {
        if (pw_thread_loop_timed_wait_full(client_.loop(), &*deadline) < 0) break;
        state = pw_stream_get_state(stream_, nullptr);
    }
    state = pw_stream_get_state(stream_, nullptr);
    return !streamLost_ && !client_.lost() &&
           (state == PW_STREAM_STATE_STREAMING || state == PW_STREAM_STATE_PAUSED);
}

bool PipeWireOutput::lost() const { return client_.lost() || streamLost_.load(); }

// Data thread: when the first frame rendered in this cycle leaves the speakers. The stream's time
// says when this cycle began and how long a sample takes from the stream to the device (every
// filter and the device's own buffer on the way), in the graph's rate; a resampler between the
// stream and the graph holds some samples more. 0 (unknown) while the graph has not told it.
std::int64_t PipeWireOutput::heardNsOfThisCycle() const {
    pw_time time{};
    if (pw_stream_get_time_n(stream_, &time, sizeof time) < 0 || time.now == 0 ||
        time.rate.denom == 0)
        return 0;
    const std::int64_t delayNs = time.delay * static_cast<std::int64_t>(time.rate.num) *
                                 1'000'000'000 / static_cast<std::int64_t>(time.rate.denom);
    const auto bufferedNs =
        static_cast<std::int64_t>(time.buffered) * 1'000'000'000 / std::max(1, format_.rate);
    return time.now + delayNs + bufferedNs;
}

// Data thread: renders the frames this cycle asks for straight into the graph's buffer.
void PipeWireOutput::process() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    const std::uint32_t stride = static_cast<std::uint32_t>(format_.channels) * sizeof(float);
    if (data.data == nullptr || data.chunk == nullptr) {
        pw_stream_queue_buffer(stream_, buffer);
        return;
    }
    std::uint32_t frames = data.maxsize / stride;
    if (buffer->requested > 0)
        frames = std::min(frames, static_cast<std::uint32_t>(buffer->requested));
    const std::span<float> out(
        static_cast<float*>(data.data),
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(format_.channels));
    feed_.render(out, heardNsOfThisCycle());
    data.chunk->offset = 0;
    data.chunk->stride = static_cast<std::int32_t>(stride);
    data.chunk->size = frames * stride;
    pw_stream_queue_buffer(stream_, buffer);
}

}  // namespace selvio
