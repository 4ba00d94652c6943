#include "remote/osc_decoding.h"

#include "remote/command_table.h"

#include <lo/lo.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

namespace selvio::remote {

namespace {

constexpr std::string_view kBundleTag{"#bundle\0", 8};
constexpr std::size_t kTimeTagSize = 8;
constexpr std::size_t kElementSizeField = 4;
// Bundles inside bundles nest no deeper than this; deeper ones are dropped, not followed.
constexpr int kMaxBundleDepth = 8;
// Seconds from 1900, where NTP counts from, to 1970, where the system clock does.
constexpr std::uint32_t kNtpToUnixSeconds = 2'208'988'800u;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

struct MessageDeleter {
    void operator()(lo_message message) const { lo_message_free(message); }
};
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

std::uint32_t readBigEndian32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           std::uint32_t{at[3]};
}

std::uint8_t* writeBigEndian32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
    return at + 4;
}

// "Immediately" is 1; a few senders write 0 for it, and no bundle is meant for 1900.
bool isImmediate(OscTime tag) { return tag.seconds == 0 && tag.fraction <= 1; }

// A binary fraction of a second in nanoseconds, rounded.
std::int64_t fractionNs(std::uint32_t fraction) {
    return static_cast<std::int64_t>(
        (std::uint64_t{fraction} * static_cast<std::uint64_t>(kNsPerSecond) + (1ull << 31)) >> 32);
}

// An argument's value, copied out: liblo lays the arguments out four bytes apart, where lo_arg,
// a union with 64-bit members, asks for eight, so a member may not be read in place.
template <class T>
T valueOf(const lo_arg* argument) {
    T value{};
    std::memcpy(&value, argument, sizeof value);
    return value;
}

// Argument i of a message as an index: an int32, or a float with a whole value. False when it is
// neither (or the message has no argument i).
bool wholeNumberAt(lo_message message, int i, int& number) {
    if (i >= lo_message_get_argc(message)) return false;
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    if (types == nullptr || argv == nullptr || argv[i] == nullptr) return false;
    if (types[i] == LO_INT32) {
        number = valueOf<std::int32_t>(argv[i]);
        return true;
    }
    if (types[i] != LO_FLOAT) return false;
    const auto value = valueOf<float>(argv[i]);
    if (!std::isfinite(value) || value != std::trunc(value)) return false;
    if (value < -1.0e6f || value > 1.0e6f) return false;
    number = static_cast<int>(value);
    return true;
}

// Argument i as a number of seconds: a float, or an int32 for whole seconds.
bool secondsAt(lo_message message, int i, float& seconds) {
    if (i >= lo_message_get_argc(message)) return false;
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    if (types == nullptr || argv == nullptr || argv[i] == nullptr) return false;
    if (types[i] == LO_FLOAT) {
        seconds = valueOf<float>(argv[i]);
        return true;
    }
    if (types[i] != LO_INT32) return false;
    seconds = static_cast<float>(valueOf<std::int32_t>(argv[i]));
    return true;
}

class Walker {
public:
    explicit Walker(OscTime now) : now_(now) {}

    // time: when the element's commands are due, in ns from now; none for at once.
    void element(std::span<const std::uint8_t> data, int depth, std::optional<std::int64_t> time) {
        if (result.malformed) return;
        if (data.size() >= kBundleTag.size() &&
            std::memcmp(data.data(), kBundleTag.data(), kBundleTag.size()) == 0) {
            bundle(data, depth, time);
        } else {
            message(data, time);
        }
    }

    OscDecoded result;

private:
    // How far the result had come, to go back to when a bundle is refused.
    struct Mark {
        std::size_t commands, scheduled;
        int ignored, refused;
        const char *problem, *refusal;
    };
    Mark mark() const {
        return {result.commands.size(), result.scheduled.size(), result.ignored,
                result.refused,         result.problem,          result.refusal};
    }
    void backTo(const Mark& at) {
        result.commands.resize(at.commands);
        result.scheduled.resize(at.scheduled);
        result.ignored = at.ignored;
        result.refused = at.refused;
        result.problem = at.problem;
        result.refusal = at.refusal;
    }

    void drop(const char* why) {
        if (result.ignored++ == 0) result.problem = why;
    }

    // Bytes that do not parse: the whole packet goes, whatever parsed before them, as the
    // commands of a bundle are run all or none.
    void malformed(const char* why) {
        result.commands.clear();
        result.scheduled.clear();
        result.ignored = 1;
        result.problem = why;
        result.refused = 0;
        result.refusal = nullptr;
        result.malformed = true;
    }

    void bundle(std::span<const std::uint8_t> data, int depth, std::optional<std::int64_t> outer) {
        if (depth >= kMaxBundleDepth) return malformed("bundles nested too deep");
        if (data.size() < kBundleTag.size() + kTimeTagSize || data.size() % 4 != 0)
            return malformed("malformed bundle");
        const OscTime tag{readBigEndian32(data.data() + 8), readBigEndian32(data.data() + 12)};
        std::optional<std::int64_t> time = outer;
        const char* refusal = nullptr;
        if (!isImmediate(tag)) {
            time = nsFrom(now_, tag);
            if (*time > kLatestTagNs)
                refusal = "time tag more than 60 s ahead";
            else if (*time < kEarliestTagNs)
                refusal = "time tag more than 1 s in the past";
            else if (outer && *time < *outer)
                refusal = "time tag earlier than the enclosing bundle's";
        }
        // A refused bundle is read all the same, so that bytes in it that do not parse drop the
        // packet as anywhere else; then what it held is set aside, and it counts once.
        const Mark before = mark();
        elements(data, depth, time);
        if (refusal == nullptr || result.malformed) return;
        backTo(before);
        if (result.refused++ == 0) result.refusal = refusal;
    }

    void elements(std::span<const std::uint8_t> data, int depth, std::optional<std::int64_t> time) {
        std::size_t at = kBundleTag.size() + kTimeTagSize;
        while (at < data.size()) {
            if (data.size() - at < kElementSizeField) return malformed("truncated bundle");
            const std::uint32_t size = readBigEndian32(data.data() + at);
            at += kElementSizeField;
            if (size == 0 || size % 4 != 0 || size > data.size() - at)
                return malformed("malformed bundle element");
            element(data.subspan(at, size), depth + 1, time);
            if (result.malformed) return;
            at += size;
        }
    }

    void message(std::span<const std::uint8_t> data, std::optional<std::int64_t> time) {
        int status = 0;
        // liblo copies what it decodes and does not write to the data it is given.
        Message decoded{
            lo_message_deserialise(const_cast<std::uint8_t*>(data.data()), data.size(), &status)};
        if (!decoded || status != 0) return malformed("malformed message");
        // A message that liblo took starts with its address, a string ending inside the data.
        const auto* text = reinterpret_cast<const char*>(data.data());
        const std::string_view address{text, strnlen(text, data.size())};
        const auto command = mapAddress(address, decoded.get());
        if (!command) return;
        // A time that has come (a tag less than a second late) is now.
        if (time && *time > 0)
            result.scheduled.push_back({*command, *time});
        else
            result.commands.push_back(*command);
    }

    // The address's row of the command table, its arguments read by their kinds: an index as an
    // int (or a float with a whole value), seconds as a float (or an int), then the table's check.
    std::optional<Command> mapAddress(std::string_view address, lo_message message) {
        const CommandSpec* spec = commandOfOscAddress(address);
        if (spec == nullptr) return drop("unknown address"), std::nullopt;
        if (lo_message_get_argc(message) != spec->argumentCount) {
            if (spec->argumentCount == 0) return drop("unexpected arguments"), std::nullopt;
            return drop("wrong argument type"), std::nullopt;
        }
        Command command{spec->action};
        for (int i = 0; i < spec->argumentCount; ++i) {
            const bool seconds = spec->arguments[static_cast<std::size_t>(i)] == Argument::Seconds;
            if (seconds ? !secondsAt(message, i, command.seconds)
                        : !wholeNumberAt(message, i, command.index))
                return drop("wrong argument type"), std::nullopt;
        }
        if (const auto problem = commandProblem(command)) {
            return drop(*problem == CommandProblem::IndexOutOfRange ? "index out of range"
                                                                    : "fade length out of range"),
                   std::nullopt;
        }
        return command;
    }

    OscTime now_;
};

}  // namespace

OscTime oscTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return oscTimeOfUnixNs(std::int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec);
}

OscTime oscTimeOfUnixNs(std::int64_t ns) {
    const std::int64_t second = ns >= 0 ? ns / kNsPerSecond : (ns + 1) / kNsPerSecond - 1;
    const std::int64_t within = ns - second * kNsPerSecond;
    // Modulo 2^32: the NTP era that begins in 2036 counts from 0 again.
    const auto seconds = static_cast<std::uint32_t>(second + kNtpToUnixSeconds);
    const auto fraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(within) << 32) /
                                                     static_cast<std::uint64_t>(kNsPerSecond));
    return {seconds, fraction};
}

std::int64_t nsFrom(OscTime now, OscTime tag) {
    const auto seconds = static_cast<std::int32_t>(tag.seconds - now.seconds);
    return std::int64_t{seconds} * kNsPerSecond + fractionNs(tag.fraction) -
           fractionNs(now.fraction);
}

OscDecoded decodeOscPacket(std::span<const std::uint8_t> packet, OscTime now) {
    Walker walker(now);
    if (packet.empty() || packet.size() > kMaxOscPacket) {
        walker.result.ignored = 1;
        walker.result.problem = packet.empty() ? "empty packet" : "oversized packet";
        walker.result.malformed = true;
        return std::move(walker.result);
    }
    walker.element(packet, 0, std::nullopt);
    return std::move(walker.result);
}

std::vector<std::uint8_t> encodeOscState(int button, bool playing) {
    Message message{lo_message_new()};
    if (!message) return {};
    if (lo_message_add_int32(message.get(), button) != 0) return {};
    if (lo_message_add_int32(message.get(), playing ? 1 : 0) != 0) return {};
    constexpr const char* kAddress = "/selvio/state";
    const std::size_t length = lo_message_length(message.get(), kAddress);
    std::vector<std::uint8_t> bytes(length);
    std::size_t written = 0;
    if (lo_message_serialise(message.get(), kAddress, bytes.data(), &written) == nullptr ||
        written != length)
        return {};
    return bytes;
}

std::array<std::uint8_t, kOscTimeMessageSize> encodeOscTime(int slot, int button,
                                                            float heardSeconds, float leftSeconds) {
    // The address and the type tags, each NUL-ended and padded to four bytes, then four
    // big-endian arguments.
    constexpr std::string_view kHead{"/selvio/time\0\0\0\0,iiff\0\0\0", 24};
    std::array<std::uint8_t, kOscTimeMessageSize> bytes{};
    std::memcpy(bytes.data(), kHead.data(), kHead.size());
    std::uint8_t* at = bytes.data() + kHead.size();
    at = writeBigEndian32(at, static_cast<std::uint32_t>(slot));
    at = writeBigEndian32(at, static_cast<std::uint32_t>(button));
    at = writeBigEndian32(at, std::bit_cast<std::uint32_t>(heardSeconds));
    writeBigEndian32(at, std::bit_cast<std::uint32_t>(leftSeconds));
    return bytes;
}

}  // namespace selvio::remote
