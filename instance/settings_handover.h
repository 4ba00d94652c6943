#pragma once
// --output and --loudness-target given while an instance of the player runs for this user: already
// kept in the settings file, they are handed to that instance too, which takes them from its next
// press.

#include <QString>

#include <optional>

namespace selvio::instance {

// The settings a run hands over: each one given on its command line, or none.
struct Handover {
    std::optional<QString> outputDevice;                  // the device's name, empty: the default
    std::optional<std::optional<double>> loudnessTarget;  // the target, or none for off
};

// One line on standard output says what the running instance took, one on standard error what it
// did not. Nothing when none runs (this run then starts the window with them), else the exit
// status.
std::optional<int> handSettingsOver(const Handover& settings);

}  // namespace selvio::instance
