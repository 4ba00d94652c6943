#include "component/output/sdl_library.h"

#include "base/shared_library.h"

#include <optional>

namespace selvio {

namespace {

std::optional<SdlLibrary> load() {
    void* library = openSharedLibrary("libSDL2-2.0.so.0");
    if (library == nullptr) return std::nullopt;
    SdlLibrary sdl{};
    bool complete = true;
#define SELVIO_SDL_RESOLVE(name) complete = complete && resolve(library, "SDL_" #name, sdl.name);
    SELVIO_SDL_FUNCTIONS(SELVIO_SDL_RESOLVE)
#undef SELVIO_SDL_RESOLVE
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
