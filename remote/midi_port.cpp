#include "remote/midi_port.h"

#include "remote/midi_alsa.h"
#include "remote/midi_pipewire.h"
#include "remote/remote_settings.h"

namespace selvio::remote {

namespace {

// On the GUI thread, once PipeWire has answered or not.
std::unique_ptr<MidiPort> choose(const RemoteSettings& settings, const MidiPort::Run& run,
                                 PipeWireMidiPort::EngineHandle pipeWire) {
    if (pipeWire && (PipeWireMidiPort::bridgesHardware(pipeWire) || !AlsaMidiPort::available()))
        return PipeWireMidiPort::adopt(std::move(pipeWire), run);
    // A PulseAudio desktop (PipeWire, if it runs at all, does not carry the controllers): the
    // controllers are the sequencer's.
    if (auto sequencer = AlsaMidiPort::open(settings, run)) return sequencer;
    return PipeWireMidiPort::adopt(std::move(pipeWire), run);
}

}  // namespace

void MidiPort::open(const RemoteSettings& settings, Run run, QObject* context, Ready ready) {
    PipeWireMidiPort::startOnWorker(
        [settings] { return PipeWireMidiPort::startEngine(settings); }, context,
        [settings, run = std::move(run),
         ready = std::move(ready)](PipeWireMidiPort::EngineHandle engine) {
            ready(choose(settings, run, std::move(engine)));
        });
}

}  // namespace selvio::remote
