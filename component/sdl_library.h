#pragma once
// SDL 2, opened (shared_library.h) when it is first needed: it serves as the output of last resort
// (a desktop is served by PulseAudio or PipeWire) and converts the sounds' sample rates on the
// loader's workers, both after the window shows.

#include <SDL.h>

namespace selvio {

struct SdlLibrary {
    decltype(&SDL_WasInit) wasInit;
    decltype(&SDL_SetHint) setHint;
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_QuitSubSystem) quitSubSystem;
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus;
    decltype(&SDL_GetNumAudioDevices) getNumAudioDevices;
    decltype(&SDL_GetAudioDeviceName) getAudioDeviceName;
    decltype(&SDL_GetCurrentAudioDriver) getCurrentAudioDriver;
    decltype(&SDL_NewAudioStream) newAudioStream;
    decltype(&SDL_FreeAudioStream) freeAudioStream;
    decltype(&SDL_AudioStreamPut) audioStreamPut;
    decltype(&SDL_AudioStreamFlush) audioStreamFlush;
    decltype(&SDL_AudioStreamAvailable) audioStreamAvailable;
    decltype(&SDL_AudioStreamGet) audioStreamGet;
};

// Null when SDL's library is missing or lacks a function. Any thread; the first call loads it.
const SdlLibrary* sdlLibrary();

}  // namespace selvio
