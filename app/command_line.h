#pragma once
// The program's command line: --help and --version, read before anything touches the window system,
// so both answer on a machine without a display. A command line that names a command for the
// running instance (--press 3) is not read here but by the command client's reader
// (instance/command_line.h), whole.

#include "base/error_line.h"
#include "instance/command_line.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace selvio {

// Status of a run ended by an argument the program does not take, as command-line tools use it.
inline constexpr int kUsageErrorStatus = instance::kUsageErrorStatus;

// What the command line asks of this run, and what it has to say about it.
struct CommandLine {
    bool opensWindow = true;  // false: the run ends at once with exitStatus
    int exitStatus = 0;
    QString output;            // for standard output: help or version
    QString error;             // for standard error: one line naming the argument it does not take
    bool listOutputs = false;  // print the output devices and end
    std::optional<QString> outputDevice;  // the output device to keep in the settings
    std::optional<QString> playedFolder;  // the played log's folder to keep (empty: no log)
    bool setsLoudnessTarget = false;      // keep loudnessTarget in the settings (none: remove it)
    std::optional<double> loudnessTarget;
    QStringList measureFiles;  // print these files' loudness and end, opening no window
};

// Reads the arguments, the first of which is the program as it was started. Needs no application
// object; an empty list or the program alone opens the window.
CommandLine parseCommandLine(const QStringList& arguments);

// parseCommandLine on the process's own arguments, with its output and error printed.
CommandLine readCommandLine(int argc, const char* const* argv);

}  // namespace selvio
