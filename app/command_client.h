#pragma once
// The run that hands a command or a setting to the copy of the player that runs for this user
// (selvioplayer --press 3, --output NAME while a copy runs), over the single running copy's socket
// (single_instance.h). Decided in main() before any application object exists: the sending run
// loads nothing of the window system, the fonts or the sound, and starts no window.

#include "app/command_line.h"

#include <optional>

namespace selvio {

// Hands the command line's command for the running copy to it. Returns the exit status: 0 once
// the copy has taken it, 1 (with one line on standard error) when no copy runs or it did not take
// the command.
int sendCopyCommand(const remote::Command& command);

// --output and --loudness-target, already kept in the settings file, handed to the copy that runs,
// which takes them from its next press; one line on standard output says so. Nothing when no
// copy runs (this run then starts the window with them), else the exit status.
std::optional<int> handSettingsToRunningCopy(const CommandLine& commandLine);

}  // namespace selvio
