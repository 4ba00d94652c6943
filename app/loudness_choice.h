#pragma once
// The loudness target the operator set with --loudness-target: kept in the user's settings file
// in a group of its own, and the figures --measure prints.

#include "component/loudness.h"
#include "settings/values.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

namespace selvio {

// The group's keys.
inline constexpr auto kLoudnessGroup = "Loudness";
// What a target can be: the loudness a sound can have.
inline constexpr settings::DecimalRange kLoudnessTargetRange{"a loudness in LUFS", kMinTargetLufs,
                                                             kMaxTargetLufs};
// The target, in LUFS (loudnessTargetFromText); absent: no target, every sound as it is.
inline constexpr settings::DecimalKey kLoudnessTarget{
    kLoudnessGroup, "Target", kLoudnessTargetRange, std::nullopt, "no target"};
// The command line's word for no target.
inline constexpr auto kLoudnessOff = "off";

// A target as the command line and the settings file write it: a number of LUFS within the
// range a sound can have, with a dot or a comma for the decimal point ("-23,5", as a Greek
// keyboard types it). Nothing for any other text.
std::optional<double> loudnessTargetFromText(const QString& text);

// The stored target; nothing when none is set or the stored text is no target (named on standard
// error).
std::optional<double> storedLoudnessTarget();
// The same, from a reading of the settings file already made.
std::optional<double> storedLoudnessTarget(const QSettings& file);
// Stores the target, or with nothing removes it. False when the settings file cannot be written.
bool storeLoudnessTarget(std::optional<double> lufs);

// Prints one line per file to standard output: integrated loudness (LUFS), loudness range (LU),
// true peak (dBTP) and the gain the target gives (dB), each with one decimal, then the file, all
// separated by tabs. A file that is no readable sound gets one line on standard error instead.
// Returns the exit status: 1 when any file failed, else 0.
int printLoudness(const QStringList& files, std::optional<double> target);

}  // namespace selvio
