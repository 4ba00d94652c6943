/*
 * Looks up rows of kCommandTable by action, OSC address, request verb or command-line word, each
 * by a linear search. Checks argument values against each argument kind's range. commandProblem
 * and commandOf both read a row's argument list in table order, so a command built or checked here
 * meets the same ranges whichever way it arrived.
 */
#include "remote/command_table.h"

#include <algorithm>

namespace selvio::remote {

namespace {

template <class Field>
const CommandSpec* rowWhere(Field field, std::string_view value) {
    // Empty in a row means "none" (Subscribe has no verb or word), so an empty value must find
    // nothing rather than match such a row.
    if (value.empty()) return nullptr;
    const auto row = std::find_if(kCommandTable.begin(), kCommandTable.end(),
                                  [&](const CommandSpec& spec) { return spec.*field == value; });
    return row == kCommandTable.end() ? nullptr : &*row;
}

}  // namespace

// Dereferenced unchecked: every Action must have a row in kCommandTable.
const CommandSpec& commandSpec(Action action) {
    return *std::find_if(kCommandTable.begin(), kCommandTable.end(),
                         [action](const CommandSpec& spec) { return spec.action == action; });
}

const CommandSpec* commandOfOscAddress(std::string_view address) {
    return rowWhere(&CommandSpec::oscAddress, address);
}

const CommandSpec* commandOfRequestVerb(std::string_view verb) {
    return rowWhere(&CommandSpec::requestVerb, verb);
}

const CommandSpec* commandOfOption(std::string_view option) {
    return rowWhere(&CommandSpec::option, option);
}

bool argumentInRange(Argument argument, double value) {
    // Written so that a NaN is out of range too.
    switch (argument) {
    case Argument::Button:
        // The range tests run before the cast, so the cast only sees values inside 0..kButtons.
        // The equality refuses fractions: 2.5 becomes 2, which is not 2.5.
        return value >= 0 && value < kButtons && value == static_cast<int>(value);
    case Argument::Slot: return value >= 0 && value < kSlots && value == static_cast<int>(value);
    case Argument::Seconds: return value >= kShortestFade && value <= kLongestFade;
    }
    // Reached only by a value outside the enum's named members.
    return false;
}

// The first failing argument in table order decides: a Fade with both a bad slot and bad seconds
// reports IndexOutOfRange.
std::optional<CommandProblem> commandProblem(const Command& command) {
    const CommandSpec& spec = commandSpec(command.action);
    for (int i = 0; i < spec.argumentCount; ++i) {
        const Argument argument = spec.arguments[static_cast<std::size_t>(i)];
        if (argument == Argument::Seconds) {
            if (!argumentInRange(argument, command.seconds))
                return CommandProblem::SecondsOutOfRange;
        } else if (!argumentInRange(argument, command.index)) {
            return CommandProblem::IndexOutOfRange;
        }
    }
    return std::nullopt;
}

// Values are checked as doubles before narrowing. For the Fade row, {2, 1.5} gives index 2 and
// seconds 1.5f; {2.5, 1.5} gives nothing.
std::optional<Command> commandOf(const CommandSpec& spec, const std::array<double, 2>& values) {
    Command command{spec.action};
    for (int i = 0; i < spec.argumentCount; ++i) {
        const double value = values[static_cast<std::size_t>(i)];
        if (!argumentInRange(spec.arguments[static_cast<std::size_t>(i)], value))
            return std::nullopt;
        if (spec.arguments[static_cast<std::size_t>(i)] == Argument::Seconds)
            command.seconds = static_cast<float>(value);
        else
            command.index = static_cast<int>(value);
    }
    return command;
}

}  // namespace selvio::remote
