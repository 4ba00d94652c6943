/*
 * Turns the client's command line into one remote command and hands it to the running instance.
 * readCommandLine splits the words (wordsOf), sorts them into flags, commands, foreign options and
 * positional words (sort), then checks them in a fixed order: help, version, more than one
 * command, no command, foreign options, missing or unexpected value, and finally the values
 * against the command table (commandOf). runCommandLine prints what the reading produced and, when
 * a command was read, passes it to sendCommand. sendCommand returns 0 only when the instance
 * answers kAnswerTaken; otherwise it writes one line to standard error and returns 1.
 */
#include "instance/command_line.h"

#include "instance/client.h"
#include "instance/request.h"
#include "remote/command_table.h"

#include "version.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace selvio::instance {

namespace {

using remote::Argument;
using remote::CommandSpec;

// A word of the command line, an option's "=value" split off.
struct Word {
    std::string_view text;
    // Set only for a word starting with "--" that holds "=": "--fade=2" gives text "--fade" and
    // attached "2", while "--fade=" gives an attached empty value that valueOf then refuses.
    std::optional<std::string_view> attached;  // the value after "=" of "--option=value"
};

std::vector<Word> wordsOf(int argc, const char* const* argv) {
    std::vector<Word> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const std::size_t equals = word.find('=');
        if (word.starts_with("--") && equals != std::string_view::npos)
            words.push_back({word.substr(0, equals), word.substr(equals + 1)});
        else
            words.push_back({word, std::nullopt});
    }
    return words;
}

std::string programName(int argc, const char* const* argv) {
    const std::string_view started = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    // rfind's npos plus one wraps to 0, so a name without a slash stays whole; "/usr/bin/" leaves
    // an empty name and kClientName is used.
    const std::string_view name = started.substr(started.rfind('/') + 1);
    return name.empty() ? std::string(kClientName) : std::string(name);
}

std::string format(const char* pattern, std::string_view a, std::string_view b = {}) {
    char text[256];
    // Every pattern gets two length-and-pointer pairs; b defaults to empty so one-argument
    // patterns still line up, and text longer than 255 bytes is cut.
    std::snprintf(text, sizeof text, pattern, static_cast<int>(a.size()), a.data(),
                  static_cast<int>(b.size()), b.data());
    return text;
}

// A number as the command line may write it: a comma does for the decimal point, as for the
// loudness target; then read as a request line reads it (request.h).
std::optional<double> valueOf(Argument argument, std::string_view text) {
    if (argument != Argument::Seconds) {
        // One reader serves both buttons and slots, bounded by the larger count; the narrower
        // range of each is checked later by argumentInRange in commandOf.
        const auto index = requestIndex(text, std::max(remote::kButtons, remote::kSlots));
        return index ? std::optional<double>(*index) : std::nullopt;
    }
    plain::DecimalForm decimal = kRequestDecimal;
    // The comma is accepted here only, so "3,5" reads as 3.5 on the command line while request
    // lines keep kRequestDecimal.
    decimal.comma = true;
    return plain::readDecimal(text, decimal);
}

// Why a value is refused, as a sentence.
std::string badValue(Argument argument, std::string_view text) {
    char range[64];
    switch (argument) {
    case Argument::Button:
        std::snprintf(range, sizeof range, "from 0 to %d.", remote::kButtons - 1);
        return format("The button '%.*s' is not a button number %.*s", text, range);
    case Argument::Slot:
        std::snprintf(range, sizeof range, "from 0 to %d.", remote::kSlots - 1);
        return format("The slot '%.*s' is not a slot number %.*s", text, range);
    case Argument::Seconds:
        std::snprintf(range, sizeof range, "from %g to %g.", remote::kShortestFade,
                      remote::kLongestFade);
        return format("The fade '%.*s' is not a number of seconds %.*s", text, range);
    }
    return {};
}

// Words wrapped into lines of at most kWidth columns, the first after the usage, the others
// indented as far as it.
constexpr std::size_t kWidth = 79;
constexpr std::size_t kHelpColumn = 25;

std::string wrapped(std::string_view usage, std::string_view help) {
    std::string text = "  " + std::string(usage);
    // At least one space, else padded to kHelpColumn: "  --press BUTTON" (16 characters) grows to
    // 25, so its help starts in the column of the wrapped lines.
    text.resize(std::max(text.size() + 1, kHelpColumn), ' ');
    std::size_t column = text.size();
    bool first = true;
    while (!help.empty()) {
        const std::size_t space = help.find(' ');
        const std::string_view word = help.substr(0, space);
        // Without a further space the whole remainder is the word; two spaces in a row give an
        // empty word.
        help.remove_prefix(space == std::string_view::npos ? help.size() : space + 1);
        // Counted in characters, not bytes: the help is UTF-8.
        std::size_t length = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two-byte "Σ"
        // counts as one column.
        for (const char c : word) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // The first word always stays on the usage line, even when it overflows; a word longer
        // than the width gets a line of its own.
        if (!first && column + 1 + length > kWidth) {
            text += '\n' + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
        } else if (!first) {
            text += ' ';
            ++column;
        }
        text += word;
        column += length;
        first = false;
    }
    return text + '\n';
}

std::string helpText(const std::string& program) {
    std::string text = "Usage: " + program +
                       " COMMAND\n"
                       "Hands one command to the ΣέλβιοPlayer that runs for this user, as a "
                       "desktop\nshortcut or a Stream Deck key runs it; it runs there as the OSC "
                       "command does.\nLoads nothing but the C and C++ libraries.\n\nCommands:\n";
    text += commandHelp();
    text +=
        "\nOptions:\n"
        "  -h, --help             Show this help and exit.\n"
        "  -v, --version          Show the version and the licence and exit.\n"
        "\nExit status 0 once the running player has taken the command, 1 (with one line on\n"
        "standard error) when it does not run for this user (a command never starts it) or\n"
        "did not take the command within a second, 2 for a bad argument.\n"
        "  e.g. " +
        program + " --fade 2 3.5\n";
    return text;
}

std::string versionText(const std::string& program) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s %d.%d.%d\nCopyright (C) 2026 The ΣέλβιοPlayer developers.\nMIT licence "
                  "(Expat): you may use, copy, change and pass on this program freely;\nit comes "
                  "with no warranty.\n",
                  program.c_str(), build::VersionMajor, build::VersionMinor,
                  build::VersionRevision);
    return text;
}

// The parts of a command line, sorted: what the reading then checks in its order.
struct Sorted {
    bool help = false, version = false;
    std::vector<std::string> commandsGiven;  // "--press", in their order
    const CommandSpec* spec = nullptr;       // the first command given
    std::optional<std::string_view> optionValue;
    bool missingValue = false, unexpectedValue = false;
    std::vector<std::string> others;  // options that are not ours
    std::vector<std::string_view> rest;
};

Sorted sort(const std::vector<Word>& words) {
    Sorted sorted;
    bool positionalOnly = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        const std::string_view text = word.text;
        // "-" alone and every word after "--" are positional; any other word starting with "-",
        // such as "-1", is sorted as an option.
        if (positionalOnly || text == "-" || !text.starts_with('-')) {
            sorted.rest.push_back(text);
            continue;
        }
        if (text == "--") {
            positionalOnly = true;
            continue;
        }
        const bool flag = text == "-h" || text == "--help" || text == "-v" || text == "--version";
        if (flag) {
            (text == "-h" || text == "--help" ? sorted.help : sorted.version) = true;
            continue;
        }
        const CommandSpec* spec =
            text.starts_with("--") ? remote::commandOfOption(text.substr(2)) : nullptr;
        if (spec == nullptr) {
            sorted.others.push_back(std::string(text));
            continue;
        }
        sorted.commandsGiven.push_back(std::string(text));
        const bool takesValue = spec->argumentCount > 0;
        std::optional<std::string_view> value = word.attached;
        if (takesValue && !value) {
            if (i + 1 < words.size())
                value = words[++i].text;
            else if (sorted.spec == nullptr)
                sorted.missingValue = true;
        }
        if (!takesValue && value && sorted.spec == nullptr) sorted.unexpectedValue = true;
        // Only the first command's spec and value are kept; later ones are merely listed in
        // commandsGiven.
        if (sorted.spec == nullptr) {
            sorted.spec = spec;
            sorted.optionValue = value;
        }
    }
    return sorted;
}

CommandLineReading ends(int status, std::string output, std::string error = {}) {
    CommandLineReading reading;
    reading.exitStatus = status;
    reading.output = std::move(output);
    reading.error = std::move(error);
    return reading;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The command of a sorted command line with one command and nothing else: its values read and
// checked by the table, or the refusal.
CommandLineReading commandOf(const Sorted& sorted) {
    const CommandSpec& spec = *sorted.spec;
    // The reason carries no program name; readCommandLine adds it when it passes the error on.
    const auto refusal = [](std::string why) { return ends(kUsageErrorStatus, {}, why); };
    // The option's own value is the first argument; a fade's SECONDS come after its slot.
    std::vector<std::string_view> values;
    if (sorted.optionValue) values.push_back(*sorted.optionValue);
    values.insert(values.end(), sorted.rest.begin(), sorted.rest.end());
    const std::size_t wanted = static_cast<std::size_t>(spec.argumentCount);
    const std::string option = "--" + std::string(spec.option);
    if (values.size() < wanted) {
        // Names the last word of argumentNames: for "SLOT SECONDS" this reads "--fade needs the
        // SECONDS after the slot: --fade 2 3.5."
        return refusal(option + " needs the " +
                       std::string(spec.argumentNames.substr(spec.argumentNames.rfind(' ') + 1)) +
                       " after the slot: " + option + " 2 3.5.");
    }
    if (values.size() > wanted)
        return refusal(format("Unexpected argument '%.*s'.", values.back()));
    // Holds up to two values; a command that takes fewer leaves the rest at 0.
    std::array<double, 2> numbers{};
    // Checked in the table's order: when both are wrong, a fade's slot is named.
    for (std::size_t i = 0; i < wanted; ++i) {
        const Argument argument = spec.arguments[i];
        const auto number = valueOf(argument, values[i]);
        // For "--fade 2 3,5" the slot 2 is read by requestIndex and the seconds 3.5 by the
        // comma-aware reader; an out-of-range slot is refused before the seconds are read.
        if (!number || !remote::argumentInRange(argument, *number))
            return refusal(badValue(argument, values[i]));
        numbers[i] = *number;
    }
    CommandLineReading reading;
    reading.command = remote::commandOf(spec, numbers);
    return reading;
}

// The command as it was typed, for the lines that name it.
std::string typed(const remote::Command& command) {
    const CommandSpec& spec = remote::commandSpec(command.action);
    std::string text = "--" + std::string(spec.option);
    for (int i = 0; i < spec.argumentCount; ++i) {
        char value[32];
        if (spec.arguments[static_cast<std::size_t>(i)] == Argument::Seconds)
            std::snprintf(value, sizeof value, " %g", static_cast<double>(command.seconds));
        else
            std::snprintf(value, sizeof value, " %d", command.index);
        text += value;
    }
    return text;
}

}  // namespace

CommandLineReading readCommandLine(int argc, const char* const* argv) {
    const std::string program = programName(argc, argv);
    const Sorted sorted = sort(wordsOf(argc, argv));
    const auto refuse = [&program](const std::string& why) {
        return ends(kUsageErrorStatus, {},
                    program + ": " + why + " Try '" + program + " --help'.\n");
    };
    // Help wins over version, and both win over every refusal below.
    if (sorted.help) return ends(0, helpText(program));
    if (sorted.version) return ends(0, versionText(program));
    if (sorted.commandsGiven.size() > 1)
        return refuse("One command at a time: " + joined(sorted.commandsGiven) + ".");
    if (sorted.spec == nullptr) {
        if (!sorted.others.empty()) return refuse("Unknown option '" + sorted.others[0] + "'.");
        return refuse("No command given.");
    }
    // A command together with a foreign option: "--press 1 --x" is refused, naming --press and
    // --x.
    if (!sorted.others.empty())
        return refuse(sorted.commandsGiven[0] + " goes alone, without " + sorted.others[0] + ".");
    if (sorted.missingValue)
        return refuse("Missing value after '" + sorted.commandsGiven[0] + "'.");
    if (sorted.unexpectedValue)
        return refuse("Unexpected value after '" + sorted.commandsGiven[0] + "'.");
    CommandLineReading reading = commandOf(sorted);
    // commandOf's refusal is rewrapped here with the program name and the "--help" hint.
    if (!reading.error.empty()) return refuse(reading.error);
    return reading;
}

std::string commandHelp() {
    std::string text;
    for (const CommandSpec& spec : remote::kCommandTable) {
        if (spec.option.empty()) continue;
        std::string usage = "--" + std::string(spec.option);
        if (!spec.argumentNames.empty()) usage += ' ' + std::string(spec.argumentNames);
        text += wrapped(usage, spec.optionHelp);
    }
    return text;
}

bool namesCommand(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") return false;
        if (!word.starts_with("--")) continue;
        // When there is no "=", npos minus 2 is a huge count and substr takes the rest, so both
        // "--fade=2" and "--fade" look up "fade"; words after "--" are never treated as commands.
        if (remote::commandOfOption(word.substr(2, word.find('=') - 2)) != nullptr) return true;
    }
    return false;
}

int sendCommand(const remote::Command& command, std::string_view program) {
    Request request;
    request.kind = Request::Kind::Command;
    request.command = command;
    // False: the runtime folder is not made here; without a socket path the default Reply is
    // NoInstance, so failure reports that the player is not running.
    const auto socketPath = instance::socketPath(false);
    // The path is passed on to failure only to name another user's socket.
    const Reply reply = socketPath ? ask(*socketPath, encodeRequest(request)) : Reply{};
    if (reply.outcome == Reply::Outcome::Answered && reply.answer == kAnswerTaken) return 0;
    std::fprintf(stderr, "%.*s: %s not sent: %s\n", static_cast<int>(program.size()),
                 program.data(), typed(command).c_str(),
                 failure(reply, socketPath.value_or(std::string())).c_str());
    return 1;
}

int runCommandLine(int argc, const char* const* argv) {
    const CommandLineReading reading = readCommandLine(argc, argv);
    // Either text may be empty; a reading with a command has neither output nor error.
    std::fputs(reading.output.c_str(), stdout);
    std::fputs(reading.error.c_str(), stderr);
    if (!reading.command) return reading.exitStatus;
    // The program name is worked out again for sendCommand's error line.
    return sendCommand(*reading.command, programName(argc, argv));
}

}  // namespace selvio::instance
