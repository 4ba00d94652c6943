#pragma once
// --output and --loudness-target given while a copy of the player runs for this user: already kept
// in the settings file, they are handed to that copy too, which takes them from its next press.

#include "app/command_line.h"

#include <optional>

namespace selvio {

// One line on standard output says what the running copy took, one on standard error what it did
// not. Nothing when no copy runs (this run then starts the window with them), else the exit
// status.
std::optional<int> handSettingsToRunningCopy(const CommandLine& commandLine);

}  // namespace selvio
