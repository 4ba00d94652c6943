// libFuzzer target for the requests a later run sends the running instance over its socket: the
// input is taken as the bytes a connection brings, cut at its first line feed as the server cuts
// it, and parsed as the server parses it. A request taken must be in range and must come back the
// same through its own line; corpus/ seeds every kind. Built and run under AddressSanitizer and
// UndefinedBehaviorSanitizer (see CMakeLists.txt here).
#include "instance/request.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace selvio;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\n'));
    const instance::ParsedRequest parsed = instance::parseRequest(line);
    if (parsed.request.has_value() == (parsed.problem != nullptr)) __builtin_trap();
    if (!parsed.request) return 0;
    if (line.size() >= instance::kMaxRequest) __builtin_trap();
    const instance::Request& request = *parsed.request;
    if (request.kind == instance::Request::Kind::Command) {
        const remote::Command& command = request.command;
        const int end = command.action == remote::Action::Press ? remote::kButtons : remote::kSlots;
        if (command.index < 0 || command.index >= end) __builtin_trap();
        const bool fades =
            command.action == remote::Action::Fade || command.action == remote::Action::FadeAll;
        if (fades && !(command.seconds >= static_cast<float>(remote::kShortestFade) &&
                       command.seconds <= static_cast<float>(remote::kLongestFade)))
            __builtin_trap();
        if (command.action == remote::Action::Subscribe) __builtin_trap();
    }
    // What the server takes, the sending run can say: its line reads back as the same request
    // (numbers to the thousandth, which is all a line carries of them).
    const std::string again = instance::encodeRequest(request);
    if (again.empty() || !again.ends_with('\n')) __builtin_trap();
    const instance::ParsedRequest reread =
        instance::parseRequest(std::string_view(again).substr(0, again.size() - 1));
    if (!reread.request || reread.request->kind != request.kind) __builtin_trap();
    if (request.kind == instance::Request::Kind::Output &&
        reread.request->outputDevice != request.outputDevice)
        __builtin_trap();
    if (request.kind == instance::Request::Kind::Command &&
        (reread.request->command.action != request.command.action ||
         reread.request->command.index != request.command.index))
        __builtin_trap();
    return 0;
}
