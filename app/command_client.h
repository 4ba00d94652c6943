#pragma once
// The run that hands a command to the copy of the player that runs for this user
// (selvioplayer --press 3), over the single running copy's socket (single_instance.h). Decided in
// main() before anything else is loaded: the C library and the C++ library alone, so that the
// sending run loads nothing of Qt, the window system, the fonts or the sound, and starts no
// window.

#include "app/copy_client.h"
#include "remote/remote_command.h"

#include <optional>
#include <string>
#include <string_view>

namespace selvio {

// The command of a command line that is one command for the running copy in its plain form
// (--press N, --press=N, --stop K, --stop-all, --fade K SECONDS, --fade-all SECONDS) and nothing
// else, whole and valid; nothing for any other command line, which the full reading
// (command_line.h) then answers, refusals included. Either reading gives the same command.
std::optional<remote::Command> quickCopyCommand(int argc, const char* const* argv);

// A number of the command line as a request line writes it: the command line may write a comma
// for the decimal point, as for the loudness target. Nothing for a word that is no number.
std::optional<std::string> requestWord(std::string_view argument);

// Hands the command to the running copy. Returns the exit status: 0 once the copy has taken it,
// 1 (with one line on standard error) when no copy runs or it did not take the command.
int sendCopyCommand(const remote::Command& command);

// What went wrong with a reply that is not a plain "ok", as the end of a line.
std::string copyFailure(const CopyReply& reply, const std::string& socketPath);

}  // namespace selvio
