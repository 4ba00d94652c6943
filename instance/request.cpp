#include "instance/request.h"

#include "component/loudness.h"
#include "remote/command_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace selvio::instance {

namespace {

constexpr std::string_view kVersionPrefix = "selvio/";
constexpr std::string_view kOff = "off";

ParsedRequest refused(const char* problem) { return {std::nullopt, problem}; }

ParsedRequest taken(Request request) { return {std::move(request), nullptr}; }

// The next word of text, up to a space or the end; the space is taken too. Nothing when the text
// is empty or starts with a space (two spaces in a row, or one at the end).
std::optional<std::string_view> nextWord(std::string_view& text) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    if (word.empty()) return std::nullopt;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && text.empty()) return std::nullopt;
    return word;
}

}  // namespace

std::optional<int> requestIndex(std::string_view word, int end) {
    const auto value = plain::readWhole(word, kRequestIndex);
    if (!value || *value >= end) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<double> requestDecimal(std::string_view word) {
    return plain::readDecimal(word, kRequestDecimal);
}

namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without control
// characters: a device name as a line can carry it.
bool printableUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) return false;
            ++i;
            continue;
        }
        int length = 0;
        char32_t point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < static_cast<std::size_t>(length)) return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) return false;
            point = (point << 6) | (next & 0x3Fu);
        }
        const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return false;
        // The C1 controls, U+0080..U+009F.
        if (point < 0xA0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool targetInRange(double lufs) { return lufs >= kMinTargetLufs && lufs <= kMaxTargetLufs; }

std::string decimalText(double value) {
    // Three decimals: finer than anyone sets a fade or a target, and never an exponent; written
    // without the locale, which in the window's process may use a comma. A value out of range is
    // refused by the parse of the whole line (encodeRequest).
    if (!std::isfinite(value) || std::fabs(value) >= 1000.0) return "nan";
    char text[16];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    const std::string_view result(text, written.ec == std::errc() ? written.ptr : text);
    return result == "-0.000" ? "0.000" : std::string(result);
}

// A command's words read by its row of the command table: an index with digits alone, seconds as
// a plain decimal, then the table's one check of their range.
ParsedRequest commandRequest(const remote::CommandSpec& spec,
                             const std::optional<std::string_view> (&words)[3]) {
    std::array<double, 2> values{};
    for (int i = 0; i < spec.argumentCount; ++i) {
        const std::string_view word = *words[i];
        const bool seconds =
            spec.arguments[static_cast<std::size_t>(i)] == remote::Argument::Seconds;
        std::optional<double> value = requestDecimal(word);
        if (!seconds) {
            const auto index = requestIndex(word, std::max(remote::kButtons, remote::kSlots));
            value = index ? std::optional<double>(*index) : std::nullopt;
        }
        if (!value) return refused("range");
        values[static_cast<std::size_t>(i)] = *value;
    }
    const auto command = remote::commandOf(spec, values);
    if (!command) return refused("range");
    Request request;
    request.kind = Request::Kind::Command;
    request.command = *command;
    return taken(request);
}

}  // namespace

ParsedRequest parseRequest(std::string_view line) {
    if (line.size() >= kMaxRequest) return refused("too-long");
    if (line == "raise") return taken(Request{});
    std::string_view rest = line;
    const auto version = nextWord(rest);
    if (!version || !version->starts_with(kVersionPrefix)) return refused("malformed");
    if (*version != kProtocol) return refused("version");
    const auto verb = nextWord(rest);
    if (!verb) return refused("malformed");

    if (*verb == "output") {
        // The rest of the line, spaces and all, is the name.
        if (!printableUtf8(rest)) return refused("text");
        Request request;
        request.kind = Request::Kind::Output;
        request.outputDevice = std::string(rest);
        return taken(request);
    }

    // Every other request is words: the verb's arguments, then the end of the line.
    std::optional<std::string_view> words[3];
    int count = 0;
    while (!rest.empty()) {
        if (count == 3) return refused("malformed");
        words[count] = nextWord(rest);
        if (!words[count]) return refused("malformed");
        ++count;
    }
    const auto arguments = [&count](int wanted) { return count == wanted; };

    if (*verb == "raise" && arguments(0)) return taken(Request{});
    if (const remote::CommandSpec* spec = remote::commandOfRequestVerb(*verb)) {
        if (!arguments(spec->argumentCount)) return refused("malformed");
        return commandRequest(*spec, words);
    }
    if (*verb == "loudness" && arguments(1)) {
        Request request;
        request.kind = Request::Kind::Loudness;
        if (*words[0] == kOff) return taken(request);
        request.loudnessTarget = requestDecimal(*words[0]);
        if (!request.loudnessTarget || !targetInRange(*request.loudnessTarget))
            return refused("range");
        return taken(request);
    }
    return refused("malformed");
}

std::string encodeRequest(const Request& request) {
    std::string line(kProtocol);
    line += ' ';
    switch (request.kind) {
    case Request::Kind::Raise: return "raise\n";
    case Request::Kind::Command: {
        const remote::Command& command = request.command;
        const remote::CommandSpec& spec = remote::commandSpec(command.action);
        if (spec.requestVerb.empty()) return {};
        line += spec.requestVerb;
        for (int i = 0; i < spec.argumentCount; ++i) {
            const bool seconds =
                spec.arguments[static_cast<std::size_t>(i)] == remote::Argument::Seconds;
            line += ' ';
            line += seconds ? decimalText(command.seconds) : std::to_string(command.index);
        }
        break;
    }
    case Request::Kind::Output:
        line += "output";
        if (!request.outputDevice.empty()) line += ' ' + request.outputDevice;
        break;
    case Request::Kind::Loudness:
        line += "loudness ";
        line += request.loudnessTarget ? decimalText(*request.loudnessTarget) : std::string(kOff);
        break;
    }
    // What the copy would refuse is not sent: the sender says so itself.
    if (!parseRequest(line).request) return {};
    return line + '\n';
}

}  // namespace selvio::instance
