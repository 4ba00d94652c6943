#pragma once
// MIDI as a PipeWire node named "ΣέλβιοPlayer" with a MIDI input and a MIDI output port. On a
// PipeWire desktop (Debian 12's GNOME) USB controllers show up in PipeWire's MIDI bridge and are
// connected with its usual tools (qpwgraph, Helvum, pw-link) or by MidiConnect, which links
// matching ports at start and whenever they appear.
//
// Threads: PipeWire's real-time data thread reads the input and writes the output; it parses the
// bytes into commands, queues them without a lock and wakes the GUI thread (a WakeUp watched by
// the event loop), where they are run on the cart wall the remote was given; the real-time thread
// never touches the wall. Feedback goes the other way as the wanted state of each pad, in
// atomics. Links are made on PipeWire's own loop thread. The node runs only while something is
// linked to it, so an unused port costs the audio graph nothing.
//
// The node lives only as long as the server's connection: when the server goes away (restarted
// with the desktop session, or after a crash), the port starts a new one in the background every
// so often until the server answers again, connects MidiConnect's ports as at start and shows the
// pads' state again. Each of the two turns is said on standard error, once.

#include "remote/midi_port.h"

#include <QTimer>

#include <functional>

class QSocketNotifier;

namespace selvio::remote {

class PipeWireMidiPort final : public MidiPort {
    Q_OBJECT
public:
    // PipeWire's side of the port, defined beside the code that uses it.
    struct Engine;
    using EngineHandle = std::shared_ptr<Engine>;

    // Connects to the server and makes the node, waiting (bounded) for the server's answer, so
    // it runs on a worker thread. Null when no PipeWire server answers or it refuses the node.
    static EngineHandle startEngine(const RemoteSettings& settings);
    // Whether the server bridges the ALSA sequencer, where hardware controllers live.
    static bool bridgesHardware(const EngineHandle& engine);
    // Runs start on a worker (starting an engine waits for the server) and done(engine) on the
    // GUI thread, unless context is gone by then.
    static void startOnWorker(std::function<EngineHandle()> start, QObject* context,
                              std::function<void(EngineHandle)> done);
    // The port around a started engine; on the GUI thread.
    static std::unique_ptr<PipeWireMidiPort> adopt(EngineHandle engine, Run run);
    ~PipeWireMidiPort() override;

    void sendState(int button, bool playing) override;
    const char* kind() const override { return "PipeWire"; }

private:
    PipeWireMidiPort(Run run, EngineHandle engine);
    void attach(EngineHandle engine);
    void takeCommands();
    // GUI thread, every kWatchMs: while the server is gone, a new engine is started on a worker.
    void watchServer();
    void restarted(EngineHandle engine);

    EngineHandle engine_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer watch_;
    bool lost_ = false;        // the server went away and no new engine runs yet
    bool restarting_ = false;  // a worker is starting a new engine
};

}  // namespace selvio::remote
