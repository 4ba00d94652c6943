#include "remote/midi_pipewire.h"

#include "base/error_line.h"
#include "base/pipewire_client.h"
#include "base/spsc_queue.h"
#include "base/steady_clock.h"
#include "base/wake_up.h"
#include "remote/midi_parser.h"
#include "remote/remote_settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>

#include <pipewire/filter.h>
#include <spa/control/control.h>
#include <spa/param/format.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace selvio::remote {

namespace {

constexpr char kMidiFormat[] = "8 bit raw midi";
constexpr std::size_t kQueueSize = 1024;  // far more than a cycle's events from any controller
constexpr std::int64_t kConnectTimeoutNs = 2'000'000'000;
// How often the GUI thread looks whether the server went away, and while it is gone, how often
// a new engine is tried: a server that is back is answered well within two seconds.
constexpr int kWatchMs = 500;

// A MIDI port of another node, as the registry describes it.
struct ForeignPort {
    std::uint32_t id = 0;
    std::uint32_t node = 0;
    bool output = false;
    std::string names;  // its node's and its own names, newline-separated, for MidiConnect
};

const char* lookup(const spa_dict* props, const char* key) {
    const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    return value != nullptr ? value : "";
}

}  // namespace

struct PipeWireMidiPort::Engine {
    // Real-time thread to GUI thread, and back.
    SpscQueue<Command, kQueueSize> commands;
    // The pads' state as the GUI thread wants it shown, and as the real-time thread last sent it:
    // whatever changed is sent in the next cycle in which the node runs (it runs while linked),
    // so the pads always end up showing the buttons' latest state, however many changes came.
    std::array<std::atomic<bool>, kButtons> shown{};
    std::array<bool, kButtons> sent{};  // real-time thread only
    WakeUp wake;
    MidiParser parser;  // real-time thread only
    FeedbackEcho echo;  // real-time thread only: the pads' Note Ons, so their echo is no press
    MidiMap map;
    QStringList connectTo;

    // The filter, registry and links are made on its core: ~Engine stops the client's loop
    // thread and frees them in its body, so the client, a member, outlives them. The members
    // declared before it go after it, when the filter and the loop thread have already stopped.
    pipewire::Client client;
    pw_filter* filter = nullptr;
    pw_registry* registry = nullptr;
    void* input = nullptr;
    void* output = nullptr;
    spa_hook filterListener{};
    spa_hook registryListener{};
    std::atomic<bool> failed{false};  // written on the loop thread, read on the GUI thread too
    bool bridge = false;  // a node of media class Midi/Bridge: the ALSA sequencer is reachable

    // PipeWire's loop thread only: what the registry told, and the links made.
    std::uint32_t ownNode = SPA_ID_INVALID;
    std::uint32_t ownInput = SPA_ID_INVALID;
    std::uint32_t ownOutput = SPA_ID_INVALID;
    std::vector<std::pair<std::uint32_t, std::string>> nodeNames;
    std::vector<ForeignPort> ports;
    std::set<std::pair<std::uint32_t, std::uint32_t>> linked;
    std::vector<pw_proxy*> links;

    ~Engine() {
        client.stop();
        for (pw_proxy* link : links) pw_proxy_destroy(link);
        if (registry != nullptr) pipewire::destroyRegistry(registry);
        if (filter != nullptr) pw_filter_destroy(filter);
    }

    bool start();
    // Any thread: the server went away, or took the node back.
    bool gone() const { return client.lost() || failed.load(); }
    void process(std::uint32_t frames);
    void readInput();
    void writeOutput(std::uint32_t frames);
    void portAdded(std::uint32_t id, const spa_dict* props);
    void nodeAdded(std::uint32_t id, const spa_dict* props);
    void linkWanted();
    void removed(std::uint32_t id);
    void link(std::uint32_t outputNode, std::uint32_t outputPort, std::uint32_t inputNode,
              std::uint32_t inputPort);
    bool wanted(const ForeignPort& port) const;

    static void onProcess(void* data, spa_io_position* position) {
        static_cast<Engine*>(data)->process(
            position != nullptr ? static_cast<std::uint32_t>(position->clock.duration) : 0);
    }
    static void onStateChanged(void* data, pw_filter_state, pw_filter_state state, const char*) {
        auto* self = static_cast<Engine*>(data);
        if (state == PW_FILTER_STATE_ERROR || state == PW_FILTER_STATE_UNCONNECTED)
            self->failed = true;
        pw_thread_loop_signal(self->client.loop(), false);
    }
    static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                         std::uint32_t, const spa_dict* props) {
        auto* self = static_cast<Engine*>(data);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) self->portAdded(id, props);
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) self->nodeAdded(id, props);
    }
    // PipeWire gives the ids of removed objects to new ones: what was known under them goes.
    static void onGlobalRemove(void* data, std::uint32_t id) {
        static_cast<Engine*>(data)->removed(id);
    }
};

namespace {

pw_filter_events filterEvents() {
    pw_filter_events events{};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.state_changed = &PipeWireMidiPort::Engine::onStateChanged;
    events.process = &PipeWireMidiPort::Engine::onProcess;
    return events;
}

pw_registry_events registryEvents() {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = &PipeWireMidiPort::Engine::onGlobal;
    events.global_remove = &PipeWireMidiPort::Engine::onGlobalRemove;
    return events;
}

const pw_filter_events kFilterEvents = filterEvents();
const pw_registry_events kRegistryEvents = registryEvents();

// The format both ports take: MIDI as control events.
const spa_pod* midiFormat(spa_pod_builder& builder) {
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_TYPE_application);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_SUBTYPE_control);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
}

void* addPort(pw_filter* filter, pw_direction direction, const char* name) {
    std::array<std::uint8_t, 256> buffer{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    std::array<const spa_pod*, 1> params{midiFormat(builder)};
    return pw_filter_add_port(
        filter, direction, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
        pw_properties_new(PW_KEY_FORMAT_DSP, kMidiFormat, PW_KEY_PORT_NAME, name, nullptr),
        params.data(), static_cast<std::uint32_t>(params.size()));
}

}  // namespace

bool PipeWireMidiPort::Engine::start() {
    if (!wake.valid() || !client.connect("selvio-midi")) return false;
    pw_thread_loop_lock(client.loop());
    const bool ready = [&] {
        filter = pw_filter_new(client.core(), kMidiPortName,
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY,
                                                 "Filter", PW_KEY_MEDIA_ROLE, "DSP", nullptr));
        if (filter == nullptr) return false;
        pw_filter_add_listener(filter, &filterListener, &kFilterEvents, this);
        input = addPort(filter, PW_DIRECTION_INPUT, "input");
        output = addPort(filter, PW_DIRECTION_OUTPUT, "output");
        if (input == nullptr || output == nullptr) return false;
        if (pw_filter_connect(filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) return false;
        // Wait (on PipeWire's thread, bounded) until the server has taken the node.
        auto deadline = client.deadlineIn(kConnectTimeoutNs);
        if (!deadline) return false;
        while (!failed && pw_filter_get_state(filter, nullptr) == PW_FILTER_STATE_CONNECTING) {
            if (pw_thread_loop_timed_wait_full(client.loop(), &*deadline) < 0) return false;
        }
        if (failed || pw_filter_get_state(filter, nullptr) == PW_FILTER_STATE_CONNECTING)
            return false;
        ownNode = pw_filter_get_node_id(filter);
        registry = pipewire::registryOf(client.core());
        if (registry == nullptr) return false;
        pipewire::listenToRegistry(registry, &registryListener, &kRegistryEvents, this);
        // One round trip: every object that exists now has been announced when it ends, so
        // whether the server bridges the ALSA sequencer is known before the choice of path. A
        // server slower than that still gets the port; only its bridge is taken as missing.
        client.roundTrip(*deadline);
        return true;
    }();
    pw_thread_loop_unlock(client.loop());
    return ready;
}

void PipeWireMidiPort::Engine::process(std::uint32_t frames) {
    readInput();
    writeOutput(frames);
}

void PipeWireMidiPort::Engine::readInput() {
    pw_buffer* buffer = pw_filter_dequeue_buffer(input);
    if (buffer == nullptr) return;
    bool woken = false;
    spa_data& data = buffer->buffer->datas[0];
    // A buffer without memory mapped carries nothing to read.
    const auto* pod = data.data == nullptr || data.chunk == nullptr
                          ? nullptr
                          : static_cast<const spa_pod*>(spa_pod_from_data(
                                data.data, data.maxsize, data.chunk->offset, data.chunk->size));
    if (pod != nullptr && spa_pod_is_sequence(pod)) {
        const std::int64_t now = steadyNowNs();
        const auto* sequence = reinterpret_cast<const spa_pod_sequence*>(pod);
        const std::uint32_t size = sequence->pod.size;
        for (const spa_pod_control* control = spa_pod_control_first(&sequence->body);
             spa_pod_control_is_inside(&sequence->body, size, control);
             control = spa_pod_control_next(control)) {
            if (control->type != SPA_CONTROL_Midi) continue;
            const auto* bytes =
                static_cast<const std::uint8_t*>(SPA_POD_BODY_CONST(&control->value));
            decodeMidiExcept(
                parser, map, {bytes, control->value.size},
                [&](const MidiMessage& message) { return echo.echoes(message, now); },
                [&](const Command& command) {
                    // A full queue means the GUI thread is far behind: this press is dropped.
                    if (commands.push(command)) woken = true;
                });
        }
    }
    pw_filter_queue_buffer(input, buffer);
    if (woken) wake.signal();
}

void PipeWireMidiPort::Engine::writeOutput(std::uint32_t /*frames*/) {
    pw_buffer* buffer = pw_filter_dequeue_buffer(output);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    if (data.data == nullptr) {
        pw_filter_queue_buffer(output, buffer);
        return;
    }
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, data.data, data.maxsize);
    spa_pod_frame frame{};
    spa_pod_builder_push_sequence(&builder, &frame, 0);
    // Each message needs its control header and padded body; stop while there is room for one.
    constexpr std::uint32_t kRoomForOne = 32;
    const auto channel = static_cast<std::uint8_t>(map.feedbackChannel() - 1);
    for (int button = 0; button < kButtons; ++button) {
        if (builder.state.offset + kRoomForOne >= data.maxsize) break;
        const auto i = static_cast<std::size_t>(button);
        const bool playing = shown[i].load(std::memory_order_acquire);
        const auto note = map.buttonNote(button);
        if (playing == sent[i] || !note) continue;
        sent[i] = playing;
        const std::array<std::uint8_t, 3> bytes{
            static_cast<std::uint8_t>((playing ? kNoteOn : kNoteOff) | channel),
            static_cast<std::uint8_t>(*note), playing ? kFullVelocity : std::uint8_t{0}};
        spa_pod_builder_control(&builder, 0, SPA_CONTROL_Midi);
        spa_pod_builder_bytes(&builder, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        echo.sent({bytes[0], bytes[1], bytes[2]}, steadyNowNs());
    }
    spa_pod_builder_pop(&builder, &frame);
    data.chunk->offset = 0;
    data.chunk->size = builder.state.offset;
    data.chunk->stride = 1;
    pw_filter_queue_buffer(output, buffer);
}

void PipeWireMidiPort::Engine::nodeAdded(std::uint32_t id, const spa_dict* props) {
    if (std::strcmp(lookup(props, PW_KEY_MEDIA_CLASS), "Midi/Bridge") == 0) bridge = true;
    std::string names = lookup(props, PW_KEY_NODE_NAME);
    names += '\n';
    names += lookup(props, PW_KEY_NODE_DESCRIPTION);
    names += '\n';
    names += lookup(props, PW_KEY_NODE_NICK);
    nodeNames.emplace_back(id, std::move(names));
    // A node's ports may have been announced before the node itself.
    for (ForeignPort& port : ports) {
        if (port.node == id) port.names += '\n' + nodeNames.back().second;
    }
    linkWanted();
}

void PipeWireMidiPort::Engine::portAdded(std::uint32_t id, const spa_dict* props) {
    if (std::strcmp(lookup(props, PW_KEY_FORMAT_DSP), kMidiFormat) != 0) return;
    const char* nodeText = lookup(props, PW_KEY_NODE_ID);
    const auto node = static_cast<std::uint32_t>(std::strtoul(nodeText, nullptr, 10));
    const bool isOutput = std::strcmp(lookup(props, PW_KEY_PORT_DIRECTION), "out") == 0;
    if (node == ownNode) {
        (isOutput ? ownOutput : ownInput) = id;
    } else {
        ForeignPort port{id, node, isOutput, {}};
        port.names = std::string(lookup(props, PW_KEY_PORT_NAME)) + '\n' +
                     lookup(props, PW_KEY_PORT_ALIAS) + '\n' + lookup(props, PW_KEY_OBJECT_PATH);
        for (const auto& [known, names] : nodeNames) {
            if (known == node) port.names += '\n' + names;
        }
        ports.push_back(std::move(port));
    }
    linkWanted();
}

void PipeWireMidiPort::Engine::removed(std::uint32_t id) {
    std::erase_if(ports, [id](const ForeignPort& port) { return port.id == id; });
    std::erase_if(nodeNames, [id](const auto& node) { return node.first == id; });
    std::erase_if(linked, [id](const auto& pair) { return pair.first == id || pair.second == id; });
}

bool PipeWireMidiPort::Engine::wanted(const ForeignPort& port) const {
    const QString names = QString::fromUtf8(port.names.c_str());
    for (const QString& name : connectTo) {
        if (names.contains(name)) return true;
    }
    return false;
}

void PipeWireMidiPort::Engine::linkWanted() {
    if (connectTo.isEmpty()) return;
    for (const ForeignPort& port : ports) {
        if (!wanted(port)) continue;
        if (port.output && ownInput != SPA_ID_INVALID)
            link(port.node, port.id, ownNode, ownInput);
        else if (!port.output && ownOutput != SPA_ID_INVALID)
            link(ownNode, ownOutput, port.node, port.id);
    }
}

void PipeWireMidiPort::Engine::link(std::uint32_t outputNode, std::uint32_t outputPort,
                                    std::uint32_t inputNode, std::uint32_t inputPort) {
    if (!linked.insert({outputPort, inputPort}).second) return;
    const std::string values[] = {std::to_string(outputNode), std::to_string(outputPort),
                                  std::to_string(inputNode), std::to_string(inputPort)};
    pw_properties* props = pw_properties_new(
        PW_KEY_LINK_OUTPUT_NODE, values[0].c_str(), PW_KEY_LINK_OUTPUT_PORT, values[1].c_str(),
        PW_KEY_LINK_INPUT_NODE, values[2].c_str(), PW_KEY_LINK_INPUT_PORT, values[3].c_str(),
        PW_KEY_OBJECT_LINGER, "false", nullptr);
    if (props == nullptr) return;
    pw_proxy* proxy = pipewire::createLink(client.core(), &props->dict);
    pw_properties_free(props);
    if (proxy == nullptr) {
        errorLine("MIDI: could not connect port %u to %u", outputPort, inputPort);
        return;
    }
    links.push_back(proxy);
}

namespace {

PipeWireMidiPort::EngineHandle startEngineFor(const MidiMap& map, const QStringList& connectTo) {
    auto engine = std::make_shared<PipeWireMidiPort::Engine>();
    engine->map = map;
    engine->connectTo = connectTo;
    if (!engine->start()) return nullptr;
    return engine;
}

}  // namespace

PipeWireMidiPort::EngineHandle PipeWireMidiPort::startEngine(const RemoteSettings& settings) {
    return startEngineFor(settings.midi, settings.midiConnect);
}

bool PipeWireMidiPort::bridgesHardware(const EngineHandle& engine) {
    if (!engine) return false;
    pw_thread_loop_lock(engine->client.loop());
    const bool bridge = engine->bridge;
    pw_thread_loop_unlock(engine->client.loop());
    return bridge;
}

std::unique_ptr<PipeWireMidiPort> PipeWireMidiPort::adopt(EngineHandle engine, Run run) {
    if (!engine) return nullptr;
    return std::unique_ptr<PipeWireMidiPort>(
        new PipeWireMidiPort(std::move(run), std::move(engine)));
}

void PipeWireMidiPort::startOnWorker(std::function<EngineHandle()> start, QObject* context,
                                     std::function<void(EngineHandle)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([start = std::move(start), guard, done = std::move(done)] {
        EngineHandle engine = start();
        // Posted to the application object, which outlives every window and port; the context
        // is checked there, on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, engine] {
                if (guard) done(engine);
            },
            Qt::QueuedConnection);
    });
}

PipeWireMidiPort::PipeWireMidiPort(Run run, EngineHandle engine) : MidiPort(std::move(run)) {
    attach(std::move(engine));
    watch_.setInterval(kWatchMs);
    connect(&watch_, &QTimer::timeout, this, &PipeWireMidiPort::watchServer);
    watch_.start();
}

PipeWireMidiPort::~PipeWireMidiPort() = default;

void PipeWireMidiPort::attach(EngineHandle engine) {
    notifier_.reset();
    engine_ = std::move(engine);
    notifier_ = std::make_unique<QSocketNotifier>(engine_->wake.fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PipeWireMidiPort::takeCommands);
}

void PipeWireMidiPort::watchServer() {
    if (restarting_ || !engine_->gone()) return;
    if (!lost_) {
        lost_ = true;
        errorLine("MIDI: the PipeWire server went away; port %s comes back with it", kMidiPortName);
        std::fflush(stderr);
    }
    // Starting waits (bounded) for the server's answer: on a worker, as at start. A server still
    // gone refuses the connection at once.
    restarting_ = true;
    startOnWorker([map = engine_->map,
                   connectTo = engine_->connectTo] { return startEngineFor(map, connectTo); },
                  this, [this](EngineHandle engine) { restarted(std::move(engine)); });
}

void PipeWireMidiPort::restarted(EngineHandle engine) {
    restarting_ = false;
    if (!engine) return;  // still gone: the watch tries again
    // The pads show the buttons' state as the new node's first cycles send it.
    for (std::size_t button = 0; button < engine->shown.size(); ++button)
        engine->shown[button].store(engine_->shown[button].load(std::memory_order_acquire),
                                    std::memory_order_release);
    attach(std::move(engine));
    lost_ = false;
    errorLine("MIDI: PipeWire is back; port %s made again", kMidiPortName);
    std::fflush(stderr);
}

void PipeWireMidiPort::takeCommands() {
    // Nothing to drain when woken twice for one signal; the queue is emptied all the same.
    engine_->wake.drain();
    while (const auto command = engine_->commands.pop()) run_(*command);
}

void PipeWireMidiPort::sendState(int button, bool playing) {
    if (button < 0 || button >= kButtons) return;
    engine_->shown[static_cast<std::size_t>(button)].store(playing, std::memory_order_release);
}

}  // namespace selvio::remote
