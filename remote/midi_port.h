#pragma once
// The MIDI side of the remote: one input and one output port named "ΣέλβιοPlayer", through
// whichever path reaches the desktop's controllers:
// - PipeWire's own MIDI (midi_pipewire.h) when a PipeWire server answers and bridges the ALSA
//   sequencer (Debian 12's GNOME desktop), or when there is no ALSA sequencer at all;
// - the ALSA sequencer (midi_alsa.h) otherwise: a PulseAudio desktop, where USB controllers are
//   sequencer clients and are connected with aconnect or a patchbay.
// Both connect MidiConnect's ports at start and whenever they appear.

#include "remote/remote_command.h"

#include <QObject>

#include <functional>
#include <memory>

namespace selvio::remote {

struct RemoteSettings;

inline constexpr char kMidiPortName[] = "ΣέλβιοPlayer";

class MidiPort : public QObject {
    Q_OBJECT
public:
    using Run = std::function<void(const Command&)>;
    using Ready = std::function<void(std::unique_ptr<MidiPort>)>;

    // Opens the port without the GUI thread waiting for a sound server: PipeWire is asked on a
    // worker, and the port is made on the GUI thread, where ready(port) is called with it (null
    // when neither path opens: the player runs on without MIDI). Nothing is called once context
    // is gone.
    static void open(const RemoteSettings& settings, Run run, QObject* context, Ready ready);

    // Note On velocity 127 on the button's note while it plays, Note Off when it stops.
    virtual void sendState(int button, bool playing) = 0;
    virtual const char* kind() const = 0;

protected:
    explicit MidiPort(Run run) : run_(std::move(run)) {}
    Run run_;  // runs a command on the GUI thread
};

}  // namespace selvio::remote
