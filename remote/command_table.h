#pragma once
// Every remote command in one table: per action its OSC address and argument types, its verb in
// the running copy's request protocol (instance/request.h), its command-line word, its
// arguments and its help. Each way of reading a command (the OSC decoding, the request lines, the
// command client's command line) and each help text reads this table, and every command passes
// the one check of its arguments here, whichever way it came. A new command is one row, one
// function of the cart wall (cart_wall.h) and its tests. The C++ library alone, no Qt: the
// command client (selvioplayer-ctl) reads it too.

#include "remote/remote_command.h"

#include <array>
#include <optional>
#include <string_view>

namespace selvio::remote {

// What an argument is, and so how it is read and which values are taken.
enum class Argument {
    Button,   // a button number, 0..kButtons-1
    Slot,     // a player slot, 0..kSlots-1
    Seconds,  // a fade's length, kShortestFade..kLongestFade seconds
};

struct CommandSpec {
    Action action;
    std::string_view oscAddress;
    std::string_view oscTypes;     // the OSC type tags as the help writes them ("i", "if")
    std::string_view requestVerb;  // empty: not carried by the running copy's socket
    std::string_view option;       // the command-line word without "--"; empty: none
    std::array<Argument, 2> arguments;
    int argumentCount;
    std::string_view argumentNames;  // the command line's names of them ("K SECONDS")
    std::string_view oscHelp;        // the OSC address's help line(s), lines after the first
                                     // starting with a line feed
    std::string_view optionHelp;     // the command-line word's help
};

inline constexpr std::array kCommandTable{
    CommandSpec{Action::Press,
                "/selvio/press",
                "i",
                "press",
                "press",
                {Argument::Button},
                1,
                "N",
                "press button i (0-13 stock, 14-18 user buttons)",
                "Press button N of the running copy (0-13 stock, 14-18 user buttons)."},
    CommandSpec{Action::Stop,
                "/selvio/stop",
                "i",
                "stop",
                "stop",
                {Argument::Slot},
                1,
                "K",
                "stop player slot i (0-3)",
                "Stop player slot K (0-3) of the running copy."},
    CommandSpec{Action::StopAll,
                "/selvio/stopall",
                "",
                "stopall",
                "stop-all",
                {},
                0,
                "",
                "stop every slot",
                "Stop every slot of the running copy."},
    CommandSpec{Action::Fade,
                "/selvio/fade",
                "if",
                "fade",
                "fade",
                {Argument::Slot, Argument::Seconds},
                2,
                "K SECONDS",
                "fade slot i to silence over f seconds (0.1-30), then stop it",
                "Fade player slot K of the running copy to silence over SECONDS (0.1-30), "
                "then stop it."},
    CommandSpec{Action::FadeAll,
                "/selvio/fadeall",
                "f",
                "fadeall",
                "fade-all",
                {Argument::Seconds},
                1,
                "SECONDS",
                "fade every playing slot over f seconds",
                "Fade every playing slot of the running copy over SECONDS (0.1-30)."},
    CommandSpec{Action::Subscribe,
                "/selvio/subscribe",
                "",
                "",
                "",
                {},
                0,
                "",
                "receive /selvio/state ii (button, 1 playing or 0) on each change\n"
                "and /selvio/time iiff (slot, button, seconds heard, seconds left)\n"
                "ten times a second while a slot plays, once with 0 left at its end,\n"
                "for 60 s; subscribing again within them renews without resending\n"
                "the state; 8 subscribers at most, a newcomer is refused meanwhile",
                ""},
};

// The row of an action; every action has one.
const CommandSpec& commandSpec(Action action);
// The row of an OSC address, a request verb, a command-line word (without "--"); null for none.
const CommandSpec* commandOfOscAddress(std::string_view address);
const CommandSpec* commandOfRequestVerb(std::string_view verb);
const CommandSpec* commandOfOption(std::string_view option);

// Whether a value is one the argument takes: the one check of every command's arguments. A NaN
// is out of every range.
bool argumentInRange(Argument argument, double value);

// Why a command is not one the wall takes (an argument out of its range), or nothing when it is.
// The command's arguments in the table's order are its index, then its seconds.
enum class CommandProblem { IndexOutOfRange, SecondsOutOfRange };
std::optional<CommandProblem> commandProblem(const Command& command);

// The command of a row with its arguments' values in the table's order; nothing when one is out
// of range (which commandProblem names).
std::optional<Command> commandOf(const CommandSpec& spec, const std::array<double, 2>& values);

}  // namespace selvio::remote
