#pragma once
// The output device the operator chose with --output, and the output (PipeWire, PulseAudio or
// SDL) set in the settings file: kept in the user's settings file in a group of its own, beside
// the user buttons' group, whose keys it leaves alone.

#include "settings/values.h"

#include <QSettings>
#include <QString>

namespace selvio {

// The group's keys.
inline constexpr auto kOutputGroup = "Output";
// The device's name, as --list-outputs prints it; absent or empty: the default output.
inline constexpr settings::Key kOutputDevice{kOutputGroup, "Device"};
// One of the outputs' names (pipewire, pulseaudio, sdl); absent or empty: the first that opens.
// Set by hand in the file; the program only reads it.
inline constexpr settings::Key kOutputApi{kOutputGroup, "Api"};

// The stored device name; empty when none was chosen (the default output).
QString storedOutputDevice();
// The same, from a reading of the settings file already made.
QString storedOutputDevice(const QSettings& file);
// The stored output's name, as outputNames() spells it; empty when none was set. A name that is
// none of them is named on standard error, and is none.
QString storedOutputChoice();
QString storedOutputChoice(const QSettings& file);
// Stores the name; the empty text goes back to the default output. False when the settings file
// cannot be written.
bool storeOutputDevice(const QString& name);
// Prints the output devices' names to standard output, one per line.
void printOutputs();

}  // namespace selvio
