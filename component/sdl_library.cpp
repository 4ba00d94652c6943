#include "component/sdl_library.h"

#include "component/shared_library.h"

#include <optional>

namespace selvio {

namespace {

std::optional<SdlLibrary> load() {
    void* library = openSharedLibrary("libSDL2-2.0.so.0");
    if (library == nullptr) return std::nullopt;
    SdlLibrary sdl{};
    const bool complete =
        resolve(library, "SDL_WasInit", sdl.wasInit) &&
        resolve(library, "SDL_SetHint", sdl.setHint) &&
        resolve(library, "SDL_InitSubSystem", sdl.initSubSystem) &&
        resolve(library, "SDL_QuitSubSystem", sdl.quitSubSystem) &&
        resolve(library, "SDL_OpenAudioDevice", sdl.openAudioDevice) &&
        resolve(library, "SDL_CloseAudioDevice", sdl.closeAudioDevice) &&
        resolve(library, "SDL_PauseAudioDevice", sdl.pauseAudioDevice) &&
        resolve(library, "SDL_GetAudioDeviceStatus", sdl.getAudioDeviceStatus) &&
        resolve(library, "SDL_GetNumAudioDevices", sdl.getNumAudioDevices) &&
        resolve(library, "SDL_GetAudioDeviceName", sdl.getAudioDeviceName) &&
        resolve(library, "SDL_GetCurrentAudioDriver", sdl.getCurrentAudioDriver) &&
        resolve(library, "SDL_NewAudioStream", sdl.newAudioStream) &&
        resolve(library, "SDL_FreeAudioStream", sdl.freeAudioStream) &&
        resolve(library, "SDL_AudioStreamPut", sdl.audioStreamPut) &&
        resolve(library, "SDL_AudioStreamFlush", sdl.audioStreamFlush) &&
        resolve(library, "SDL_AudioStreamAvailable", sdl.audioStreamAvailable) &&
        resolve(library, "SDL_AudioStreamGet", sdl.audioStreamGet);
    if (!complete) return std::nullopt;
    // The sounds are converted on the loader's workers while the GUI thread may shut SDL's audio
    // down and start it again (a lost device): SDL's built-in resampler has no library that such
    // a restart could unload under a worker, whatever the environment asks for. Set before any
    // caller has the library.
    decltype(&SDL_SetHintWithPriority) setHintWithPriority = nullptr;
    if (!resolve(library, "SDL_SetHintWithPriority", setHintWithPriority) ||
        setHintWithPriority(SDL_HINT_AUDIO_RESAMPLING_MODE, "default", SDL_HINT_OVERRIDE) !=
            SDL_TRUE)
        return std::nullopt;
    return sdl;
}

}  // namespace

const SdlLibrary* sdlLibrary() {
    static const std::optional<SdlLibrary> sdl = load();
    return sdl ? &*sdl : nullptr;
}

}  // namespace selvio
