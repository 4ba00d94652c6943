#include "component/output/sdl_output.h"

#include "base/steady_clock.h"
#include "component/output/sdl_library.h"

#include <algorithm>

namespace selvio {

namespace {

// SDL's audio subsystem, started for as long as one user needs it and quit after the last, so
// that a sound server or card that comes back is found by the next start.
bool startSdlAudio() {
    if (sdlLibrary() == nullptr) return false;
    if (sdlLibrary()->WasInit(SDL_INIT_AUDIO) != 0) return true;
    sdlLibrary()->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return sdlLibrary()->InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

std::unique_ptr<AudioOutput> SdlOutput::open(const OutputRequest& request) {
    if (!startSdlAudio()) return nullptr;
    std::unique_ptr<SdlOutput> output(new SdlOutput());
    if (!connectDeviceOrDefault(request.device, [&](const QString& device) {
            return output->openDevice(request, device);
        })) {
        // Quit here: the destructor quits only for an output whose device opened.
        sdlLibrary()->QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return output;
}

bool SdlOutput::openDevice(const OutputRequest& request, const QString& device) {
    SDL_AudioSpec wanted{};
    wanted.freq = request.format.rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<std::uint8_t>(request.format.channels);
    wanted.samples = static_cast<std::uint16_t>(request.periodFrames);
    wanted.callback = &SdlOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    const int changes = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
    const QByteArray name = device.toUtf8();
    device_ = sdlLibrary()->OpenAudioDevice(name.isEmpty() ? nullptr : name.constData(), 0, &wanted,
                                            &obtained, changes);
    if (device_ == 0) return false;
    format_ = DeviceFormat{obtained.freq, obtained.channels};
    periodFrames_ = obtained.samples;
    return true;
}

std::optional<QStringList> SdlOutput::deviceNames() {
    if (sdlLibrary() == nullptr) return std::nullopt;
    const bool started = sdlLibrary()->WasInit(SDL_INIT_AUDIO) != 0;
    if (!startSdlAudio()) return std::nullopt;
    QStringList names;
    const int count = sdlLibrary()->GetNumAudioDevices(0);
    for (int index = 0; index < count; ++index) {
        if (const char* name = sdlLibrary()->GetAudioDeviceName(index, 0))
            names << QString::fromUtf8(name);
    }
    if (!started) sdlLibrary()->QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

SdlOutput::~SdlOutput() {
    if (device_ == 0) return;
    // The audio thread has ended when SDL_CloseAudioDevice returns.
    sdlLibrary()->CloseAudioDevice(device_);
    sdlLibrary()->QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlOutput::start(AudioSource& source) {
    feed_.start(source);
    // Unpausing takes the device's lock: the audio thread sees everything set up before.
    sdlLibrary()->PauseAudioDevice(device_, 0);
}

bool SdlOutput::lost() const {
    return sdlLibrary()->GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

QString SdlOutput::kind() const {
    const char* driver = sdlLibrary()->GetCurrentAudioDriver();
    return driver != nullptr ? QString::fromUtf8(driver) : QString();
}

// Audio thread, SDL's. SDL tells nothing of its device's timing, so when the buffer asked for is
// heard is an estimate: SDL asks for the next buffer as the device takes the last one, which then
// plays for one buffer's length before this one follows. Drivers that keep more queued (PulseAudio
// through SDL) are heard later than this says.
void SdlOutput::callback(void* userdata, std::uint8_t* stream, int len) {
    auto* self = static_cast<SdlOutput*>(userdata);
    const std::int64_t bufferNs =
        std::int64_t{self->periodFrames_} * 1'000'000'000 / std::max(1, self->format_.rate);
    self->feed_.render(std::span<float>(reinterpret_cast<float*>(stream),
                                        static_cast<std::size_t>(len) / sizeof(float)),
                       steadyNowNs() + bufferNs);
}

}  // namespace selvio
