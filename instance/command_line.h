#pragma once
// The command client's one reading of its command line: one command of the command table
// (remote/command_table.h) for the running instance, --press N, --stop K, --stop-all,
// --fade K SECONDS and --fade-all SECONDS, each alone, or --help or --version; then the command
// handed over (client.h). The C library and the C++ library alone, so that a desktop shortcut's
// press does not wait for Qt, the window system, the fonts or the sound to be loaded. The program
// selvioplayer-ctl is this and nothing more; selvioplayer hands a command line that names one of
// the commands here whole (namesCommand), so that each command line has one reader.

#include "remote/remote_command.h"

#include <optional>
#include <string>
#include <string_view>

namespace selvio::instance {

// The command client's name, as it is installed.
inline constexpr char kClientName[] = "selvioplayer-ctl";
// Status of a run ended by an argument the program does not take, as command-line tools use it.
inline constexpr int kUsageErrorStatus = 2;

// What the command line asks: a command, or the end of the run with what to say.
struct CommandLineReading {
    std::optional<remote::Command> command;
    int exitStatus = 0;  // without a command: 0 after --help or --version, 2 for a refusal
    std::string output;  // for standard output: help or version
    std::string error;   // for standard error: one line naming what is not taken
};

// Reads the arguments, the first of which is the program as it was started; the refusals name
// the program by the name it was started under.
CommandLineReading readCommandLine(int argc, const char* const* argv);

// Whether a word of the command line (before a "--") is one of the table's command options, as
// --press or --press=3.
bool namesCommand(int argc, const char* const* argv);

// Hands the command to the running instance. Returns the exit status: 0 once it has taken it, 1
// (with one line on standard error, naming the program) when none runs or it did not take it.
int sendCommand(const remote::Command& command, std::string_view program);

// The commands' lines of a help text, one a command, its help wrapped within 80 columns: the
// command client's --help and the player's.
std::string commandHelp();

// readCommandLine, its output and error printed, and its command sent: the whole run. Returns the
// exit status.
int runCommandLine(int argc, const char* const* argv);

}  // namespace selvio::instance
