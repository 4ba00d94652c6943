#pragma once
// What a remote control asks of the cart wall, whichever way it came (OSC or MIDI). Decoding a
// message gives one of these; running it is the cart wall's business (cart_wall.h).

#include "playlog/started_by.h"
#include "resources/design.h"

namespace selvio::remote {

enum class Action {
    Press,      // a left press on button index 0..18
    Stop,       // a press on the stop overlay of slot index 0..3, while it is shown
    StopAll,    // every shown stop overlay pressed
    Subscribe,  // OSC only: the sender receives the buttons' play state from now on
    Fade,       // slot index 0..3 brought to silence over seconds, then stopped
    FadeAll,    // every playing slot faded over seconds
};

// Where a command came from, for the record of what was played: the played log's own words.
using Origin = playlog::Started;

struct Command {
    Action action = Action::Press;
    int index = 0;
    float seconds = 0.0f;  // Fade and FadeAll: the length of the fade

    friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr int kButtons = design::kButtons;
inline constexpr int kSlots = design::kSlots;
// The fades a remote may ask for, in seconds, whichever way it asks.
inline constexpr double kShortestFade = 0.1;
inline constexpr double kLongestFade = 30.0;

}  // namespace selvio::remote
