#include "component/sdl_output.h"

#include "component/realtime.h"

#include <SDL.h>

namespace selvio {

namespace {

// SDL's audio subsystem, started for as long as one user needs it and quit after the last, so
// that a sound server or card that comes back is found by the next start.
bool startSdlAudio() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

std::unique_ptr<SdlOutput> SdlOutput::open(const OutputRequest& request, RenderFunction render) {
    if (!startSdlAudio()) return nullptr;
    std::unique_ptr<SdlOutput> output(new SdlOutput(std::move(render)));
    SDL_AudioSpec wanted{};
    wanted.freq = request.format.rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<std::uint8_t>(request.format.channels);
    wanted.samples = static_cast<std::uint16_t>(request.periodFrames);
    wanted.callback = &SdlOutput::callback;
    wanted.userdata = output.get();
    SDL_AudioSpec obtained{};
    const int changes = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
    const QByteArray name = request.device.toUtf8();
    if (!name.isEmpty())
        output->device_ = SDL_OpenAudioDevice(name.constData(), 0, &wanted, &obtained, changes);
    // A device that is missing (unplugged, renamed) gives way to the default output.
    if (output->device_ == 0)
        output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, changes);
    if (output->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->format_ = DeviceFormat{obtained.freq, obtained.channels};
    output->periodFrames_ = obtained.samples;
    return output;
}

QStringList SdlOutput::deviceNames() {
    const bool started = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!startSdlAudio()) return {};
    QStringList names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int index = 0; index < count; ++index) {
        if (const char* name = SDL_GetAudioDeviceName(index, 0)) names << QString::fromUtf8(name);
    }
    if (!started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

SdlOutput::~SdlOutput() {
    // The audio thread has ended when SDL_CloseAudioDevice returns.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlOutput::start() {
    // Unpausing takes the device's lock: the audio thread sees everything set up before.
    SDL_PauseAudioDevice(device_, 0);
}

bool SdlOutput::lost() const { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

QString SdlOutput::kind() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr ? QString::fromUtf8(driver) : QString();
}

// Audio thread.
void SdlOutput::callback(void* userdata, std::uint8_t* stream, int len) {
    auto* output = static_cast<SdlOutput*>(userdata);
    if (!output->realtimeAsked_) {
        // SDL gives its audio thread no real-time priority of its own; SDL's thread is reached
        // only from inside it, and one system call that does not wait is all it takes.
        output->realtimeAsked_ = true;
        output->realtime_.store(makeCurrentThreadRealtime(), std::memory_order_relaxed);
    }
    output->render_(std::span<float>(reinterpret_cast<float*>(stream),
                                     static_cast<std::size_t>(len) / sizeof(float)));
}

}  // namespace selvio
