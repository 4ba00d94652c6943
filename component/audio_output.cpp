#include "component/audio_output.h"

#include "component/pulse_output.h"
#include "component/sdl_output.h"

#include <QByteArray>

namespace selvio {

namespace {

// The server's own API serves unless SDL was told to use some other driver (as the tests do
// with SDL's dummy and disk drivers).
bool serverApiWanted() {
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    return driver.isEmpty() || driver == "pulseaudio" || driver == "pulse";
}

}  // namespace

std::unique_ptr<AudioOutput> openOutput(const OutputRequest& request, RenderFunction render) {
    if (serverApiWanted()) {
        if (auto output = PulseOutput::open(request, render)) return output;
    }
    return SdlOutput::open(request, std::move(render));
}

QStringList listOutputs() {
    if (serverApiWanted()) {
        if (auto names = PulseOutput::sinkNames()) return *names;
    }
    return SdlOutput::deviceNames();
}

}  // namespace selvio
