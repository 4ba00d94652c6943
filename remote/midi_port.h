#pragma once
// The MIDI side of the remote: a PipeWire node named "ΣέλβιοPlayer" with a MIDI input and a MIDI
// output port. On a PipeWire desktop (Debian 12's GNOME) USB controllers show up in PipeWire's
// MIDI bridge and are connected with its usual tools (qpwgraph, Helvum, pw-link) or by
// MidiConnect, which links matching ports at start and whenever they appear.
//
// Threads: PipeWire's real-time data thread reads the input and writes the output; it parses the
// bytes into commands, queues them without a lock and wakes the GUI thread through an eventfd
// watched by the event loop. It never touches the window. Feedback goes the other way through a
// queue of its own. Links are made on PipeWire's own loop thread.

#include "component/spsc_queue.h"
#include "remote/midi_parser.h"
#include "settings/file_descriptor.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace selvio::remote {

struct RemoteSettings;

class MidiPort : public QObject {
    Q_OBJECT
public:
    using Run = std::function<void(const Command&)>;

    // Null when no PipeWire server answers or it refuses the node.
    static std::unique_ptr<MidiPort> open(const RemoteSettings& settings, Run run);
    ~MidiPort() override;

    // Note On velocity 127 on the button's note while it plays, Note Off when it stops.
    void sendState(int button, bool playing);

    // The PipeWire node's name, as MidiConnect and the desktop's tools see it.
    static const char* nodeName();

    struct Engine;  // PipeWire's side, defined beside the code that uses it

private:
    MidiPort(Run run, std::unique_ptr<Engine> engine);
    void takeCommands();

    Run run_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace selvio::remote
