/*
 * Reads a command line that is one command for the running copy and hands that command over, using
 * only the C and C++ libraries. quickCopyCommand splits the words, finds the option in
 * kCommandOptions and checks how many arguments follow it. It then builds the same request line a
 * client would send and lets parseCopyRequest judge it, so this quick reading takes only what a
 * request can carry. sendCopyCommand encodes the command, finds the socket and asks the copy. On
 * any reply other than the taken answer it prints one line, made of the command as typed and
 * copyFailure's reason.
 */
#include "app/command_client.h"

#include "app/copy_request.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace selvio {

namespace {

using Outcome = CopyReply::Outcome;

// A command's option, its verb in the protocol and how many arguments follow it.
struct CommandOption {
    std::string_view option;
    std::string_view verb;
    std::size_t arguments;
};
// arguments counts the words after the option, so "--fade 2 1.5" must give exactly three words.
constexpr std::array kCommandOptions{
    CommandOption{"--press", "press", 1},      CommandOption{"--stop", "stop", 1},
    CommandOption{"--stop-all", "stopall", 0}, CommandOption{"--fade", "fade", 2},
    CommandOption{"--fade-all", "fadeall", 1},
};

// The words after the program's name, an option's "=value" as a word of its own.
std::vector<std::string_view> wordsOf(int argc, const char* const* argv) {
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const std::size_t equals = word.find('=');
        // Only an option word is split at its first '=': "--press=3" becomes "--press" and "3",
        // while a plain "a=b" stays one word.
        if (word.starts_with("--") && equals != std::string_view::npos) {
            words.push_back(word.substr(0, equals));
            words.push_back(word.substr(equals + 1));
        } else {
            words.push_back(word);
        }
    }
    return words;
}

// The command as it was typed, for the lines that name it.
std::string typed(const remote::Command& command) {
    char text[64] = {};
    const double seconds = command.seconds;
    switch (command.action) {
    case remote::Action::Press:
        std::snprintf(text, sizeof text, "--press %d", command.index);
        break;
    case remote::Action::Stop: std::snprintf(text, sizeof text, "--stop %d", command.index); break;
    case remote::Action::StopAll: return "--stop-all";
    case remote::Action::Fade:
        // %g writes 2.5 as "2.5" and 2.0 as "2", as a user would type them.
        std::snprintf(text, sizeof text, "--fade %d %g", command.index, seconds);
        break;
    case remote::Action::FadeAll: std::snprintf(text, sizeof text, "--fade-all %g", seconds); break;
    // Subscribe has no command-line form; text starts zeroed, so it yields an empty string.
    case remote::Action::Subscribe: break;
    }
    return text;
}

// Why the running copy refused, from the word after "refused ".
std::string refusalReason(std::string_view word) {
    if (word == "busy") return "it is taking too many requests at once";
    if (word == "starting") return "it is still starting";
    if (word == "version") return "it is another version of the player";
    // A reason word this side does not know is shown as it came.
    return std::string(word);
}

}  // namespace

std::optional<std::string> requestWord(std::string_view argument) {
    std::string word(argument);
    // "2,5" becomes "2.5".
    std::replace(word.begin(), word.end(), ',', '.');
    // Only the characters are checked: "-3" and "2.5" pass, and so does "1-2"; the form of the
    // number is left to the request parser below.
    if (word.empty() || word.find_first_not_of("0123456789.-") != std::string::npos)
        return std::nullopt;
    return word;
}

std::optional<remote::Command> quickCopyCommand(int argc, const char* const* argv) {
    const std::vector<std::string_view> words = wordsOf(argc, argv);
    if (words.empty()) return std::nullopt;
    const auto option = std::find_if(kCommandOptions.begin(), kCommandOptions.end(),
                                     [&](const CommandOption& o) { return o.option == words[0]; });
    // An unknown first word or a wrong count gives nothing, and the full reading then answers that
    // command line.
    if (option == kCommandOptions.end() || words.size() != 1 + option->arguments)
        return std::nullopt;
    std::string line = std::string(kCopyProtocol) + ' ' + std::string(option->verb);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto word = requestWord(words[i]);
        if (!word) return std::nullopt;
        line += ' ' + *word;
    }
    // Parsing the built line is what makes both readings give the same command; a line that parses
    // as anything but a command is not taken.
    const ParsedCopyRequest parsed = parseCopyRequest(line);
    if (!parsed.request || parsed.request->kind != CopyRequest::Kind::Command) return std::nullopt;
    return parsed.request->command;
}

std::string copyFailure(const CopyReply& reply, const std::string& socketPath) {
    switch (reply.outcome) {
    case Outcome::NoCopy: return "the player is not running for this user";
    case Outcome::NotOurs: return "the socket " + socketPath + " is another user's";
    case Outcome::NoAnswer:
        // Keeps the division exact, so the message never rounds the wait.
        static_assert(kCopyWaitMs % 1000 == 0, "said in whole seconds");
        return "the running copy did not answer within " + std::to_string(kCopyWaitMs / 1000) +
               " s";
    case Outcome::Closed: return "the running copy closed the connection without an answer";
    case Outcome::Answered:
        if (reply.answer.starts_with(kAnswerRefused))
            return "the running copy refused it: " +
                   refusalReason(std::string_view(reply.answer).substr(kAnswerRefused.size()));
        // At most 32 characters of an unexpected answer are echoed.
        return "the running copy answered '" + reply.answer.substr(0, 32) + "'";
    }
    return {};
}

int sendCopyCommand(const remote::Command& command) {
    CopyRequest request;
    request.kind = CopyRequest::Kind::Command;
    request.command = command;
    // false: a client never makes the runtime folder. Without a path the default reply stands, the
    // same one askCopy gives when no socket is found.
    const auto socketPath = copySocketPath(false);
    const CopyReply reply =
        socketPath ? askCopy(*socketPath, encodeCopyRequest(request)) : CopyReply{};
    // Only the exact taken answer counts as success; an answer that differs only slightly is
    // reported as a failure.
    if (reply.outcome == Outcome::Answered && reply.answer == kAnswerTaken) return 0;
    std::fprintf(stderr, "selvioplayer: %s not sent: %s\n", typed(command).c_str(),
                 copyFailure(reply, socketPath.value_or(std::string())).c_str());
    return 1;
}

}  // namespace selvio
