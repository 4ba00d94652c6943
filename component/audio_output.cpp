#include "component/audio_output.h"

#include "component/pipewire_output.h"
#include "component/pulse_output.h"
#include "component/sdl_output.h"

#include <QByteArray>

namespace selvio {

namespace {

// The server's own API serves unless SDL was told to use some other driver (as the tests do
// with SDL's dummy and disk drivers). Naming one server keeps the other out.
QByteArray wantedDriver() { return qgetenv("SDL_AUDIODRIVER"); }
bool pipeWireWanted() {
    const QByteArray driver = wantedDriver();
    return driver.isEmpty() || driver == "pipewire";
}
bool pulseWanted() {
    const QByteArray driver = wantedDriver();
    return driver.isEmpty() || driver == "pulseaudio" || driver == "pulse";
}

}  // namespace

std::unique_ptr<AudioOutput> openOutput(const OutputRequest& request, RenderFunction render,
                                        RenderOverFunction renderOver) {
    // PipeWire first: where it runs, pipewire-pulse would also answer, with a longer way to
    // the speakers.
    if (pipeWireWanted()) {
        if (auto output = PipeWireOutput::open(request, render)) return output;
    }
    if (pulseWanted()) {
        if (auto output = PulseOutput::open(request, render, std::move(renderOver))) return output;
    }
    return SdlOutput::open(request, std::move(render));
}

QStringList listOutputs() {
    // The sinks' names are the same whether PulseAudio or pipewire-pulse answers.
    if (pulseWanted() || pipeWireWanted()) {
        if (auto names = PulseOutput::sinkNames()) return *names;
    }
    return SdlOutput::deviceNames();
}

}  // namespace selvio
