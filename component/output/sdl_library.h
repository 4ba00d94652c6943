#pragma once
// SDL 2, opened (shared_library.h) when it is first needed: it serves as the output of last resort
// (a desktop is served by PulseAudio or PipeWire) and converts the sounds' sample rates on the
// loader's workers, both after the window shows. The members are the library's functions of the
// same name without their "SDL_".

#include <SDL.h>

namespace selvio {

// The functions the program calls, listed once for the table and for its loading.
#define SELVIO_SDL_FUNCTIONS(X) \
    X(WasInit)                  \
    X(SetHint)                  \
    X(InitSubSystem)            \
    X(QuitSubSystem)            \
    X(OpenAudioDevice)          \
    X(CloseAudioDevice)         \
    X(PauseAudioDevice)         \
    X(GetAudioDeviceStatus)     \
    X(GetNumAudioDevices)       \
    X(GetAudioDeviceName)       \
    X(GetCurrentAudioDriver)    \
    X(NewAudioStream)           \
    X(FreeAudioStream)          \
    X(AudioStreamPut)           \
    X(AudioStreamFlush)         \
    X(AudioStreamAvailable)     \
    X(AudioStreamGet)

struct SdlLibrary {
#define SELVIO_SDL_MEMBER(name) decltype(&SDL_##name) name;
    SELVIO_SDL_FUNCTIONS(SELVIO_SDL_MEMBER)
#undef SELVIO_SDL_MEMBER
};

// Null when SDL's library is missing or lacks a function. Any thread; the first call loads it.
const SdlLibrary* sdlLibrary();

}  // namespace selvio
