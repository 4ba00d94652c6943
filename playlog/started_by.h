#pragma once
// Who started a play: the window's mouse, a remote (OSC, MIDI), a command to the running
// instance, or a start placed for later. The played log writes it; the remote hands it along
// with every command it runs (as remote::Origin). Plain C++: the command client includes it.

namespace selvio::playlog {

enum class Started { Mouse, Osc, Midi, Command, Scheduled };

}  // namespace selvio::playlog
