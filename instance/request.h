#pragma once
// What a later run asks of the running instance of the player, over its socket (server.h): one
// request a connection, one line of UTF-8 text ending in a line feed, at most kMaxRequest bytes
// with it, and one line back.
//
//   raise                     bring the window to the front (the one request from before the
//                             protocol had a version; answered "raised")
//   selvio/1 press N          press button N (0..18), as an OSC or MIDI press does
//   selvio/1 stop K           stop slot K (0..3)
//   selvio/1 stopall          stop every slot
//   selvio/1 fade K SECONDS   fade slot K over SECONDS (0.1..30)
//   selvio/1 fadeall SECONDS  fade every playing slot
//   selvio/1 output NAME      play through the output device NAME (the rest of the line; none:
//                             the default output)
//   selvio/1 loudness LUFS    bring every sound to LUFS; "off": play every sound as it is
//
// The commands' verbs and the ranges of their arguments are the command table's
// (remote/command_table.h). Words are separated by one space; numbers are plain decimals (a dot,
// no exponent). The answer
// is "ok" (taken: run, or queued for its time), "ok later" (a setting taken that waits for the
// sounds playing now to end) or "refused " and a word saying why. No sockets here: the parser is
// table-tested and fuzzed as it runs. The C++ library alone, no Qt: the command client
// (selvioplayer-ctl) writes these lines too.

#include "base/plain_number.h"
#include "remote/remote_command.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace selvio::instance {

// The version word every request but "raise" starts with.
inline constexpr std::string_view kProtocol = "selvio/1";
// The longest request, line feed included: a device name of a few hundred bytes fits.
inline constexpr std::size_t kMaxRequest = 1024;

struct Request {
    enum class Kind { Raise, Command, Output, Loudness };
    Kind kind = Kind::Raise;
    remote::Command command{};             // Command: what the cart wall runs
    std::string outputDevice{};            // Output: the device's name in UTF-8, empty: the default
    std::optional<double> loudnessTarget;  // Loudness: the target in LUFS, none for off

    friend bool operator==(const Request&, const Request&) = default;
};

struct ParsedRequest {
    std::optional<Request> request;
    // Why the line was refused: one word, sent back after "refused ".
    const char* problem = nullptr;
};

// One request line, without its line feed. Anything but a request above, whole and in range, is
// refused.
ParsedRequest parseRequest(std::string_view line);

// The numbers of a request: a button or slot number written with digits alone, from 0 to below
// end; a plain decimal (an optional minus, digits, and optionally a point and more digits). Their
// digits are bounded: more than any value in range needs.
inline constexpr plain::WholeForm kRequestIndex{.mostDigits = 3};
inline constexpr plain::DecimalForm kRequestDecimal{.mostWholeDigits = 3, .mostFractionDigits = 6};
std::optional<int> requestIndex(std::string_view word, int end);
std::optional<double> requestDecimal(std::string_view word);

// The line of a request, line feed included; empty for one that no line can carry (a device name
// with a control character, a number out of range).
std::string encodeRequest(const Request& request);

// The answers.
inline constexpr std::string_view kAnswerTaken = "ok";
inline constexpr std::string_view kAnswerTakenLater = "ok later";
inline constexpr std::string_view kAnswerRaised = "raised";
inline constexpr std::string_view kAnswerRefused = "refused ";

}  // namespace selvio::instance
