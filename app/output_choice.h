#pragma once
// The output device the operator chose with --output: kept in the user's settings file in a group
// of its own, beside the user buttons' group, whose keys it leaves alone.

#include <QString>

namespace selvio {

inline constexpr auto kOutputGroup = "Output";
inline constexpr auto kOutputDeviceKey = "Device";

// The stored device name; empty when none was chosen (the default output).
QString storedOutputDevice();
// Stores the name; the empty text goes back to the default output. False when the settings file
// cannot be written.
bool storeOutputDevice(const QString& name);
// Prints the output devices' names to standard output, one per line.
void printOutputs();

}  // namespace selvio
