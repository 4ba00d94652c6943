#include "remote/midi_port.h"

#include "remote/midi_alsa.h"
#include "remote/midi_pipewire.h"

namespace selvio::remote {

std::unique_ptr<MidiPort> MidiPort::open(const RemoteSettings& settings, Run run) {
    auto pipeWire = PipeWireMidiPort::open(settings, run);
    if (pipeWire && (pipeWire->bridgesHardware() || !AlsaMidiPort::available())) return pipeWire;
    // A PulseAudio desktop (PipeWire, if it runs at all, does not carry the controllers): the
    // controllers are the sequencer's.
    if (auto sequencer = AlsaMidiPort::open(settings, run)) return sequencer;
    return pipeWire;
}

}  // namespace selvio::remote
