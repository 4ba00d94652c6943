#pragma once
// The numbers a player's State reads, shared by the engine that knows a slot's state and the
// player element that reports it to the window.

#include <cstdint>

namespace selvio::play_state {

inline constexpr std::int32_t Stopped = 0;  // the slot is empty
inline constexpr std::int32_t Loaded = 2;   // a file is loaded but not playing
inline constexpr std::int32_t Playing = 6;  // from Play until the end of playback is reported

}  // namespace selvio::play_state
