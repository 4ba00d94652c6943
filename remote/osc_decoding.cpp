#include "remote/osc_decoding.h"

#include <lo/lo.h>

#include <cmath>
#include <cstring>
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

struct MessageDeleter {
    void operator()(lo_message message) const { lo_message_free(message); }
};
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

std::uint32_t readBigEndian32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           std::uint32_t{at[3]};
}

bool isLater(OscTime tag, OscTime now) {
    return tag.seconds != now.seconds ? tag.seconds > now.seconds : tag.fraction > now.fraction;
}

// The one int argument of press and stop: an int32, or a float with a whole value.
std::optional<int> intArgument(lo_message message) {
    if (lo_message_get_argc(message) != 1) return std::nullopt;
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    if (types == nullptr || argv == nullptr || argv[0] == nullptr) return std::nullopt;
    if (types[0] == LO_INT32) return argv[0]->i;
    if (types[0] == LO_FLOAT) {
        const float value = argv[0]->f;
        if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
        if (value < -1.0e6f || value > 1.0e6f) return std::nullopt;
        return static_cast<int>(value);
    }
    return std::nullopt;
}

class Walker {
public:
    explicit Walker(OscTime now) : now_(now) {}

    void element(std::span<const std::uint8_t> data, int depth) {
        if (result.malformed) return;
        if (data.size() >= kBundleTag.size() &&
            std::memcmp(data.data(), kBundleTag.data(), kBundleTag.size()) == 0) {
            bundle(data, depth);
        } else {
            message(data);
        }
    }

    OscDecoded result;

private:
    void drop(const char* why) {
        if (result.ignored++ == 0) result.problem = why;
    }

    // Bytes that do not parse: the whole packet goes, whatever parsed before them, as the
    // commands of a bundle are run all or none.
    void malformed(const char* why) {
        result.commands.clear();
        result.ignored = 1;
        result.problem = why;
        result.malformed = true;
    }

    void bundle(std::span<const std::uint8_t> data, int depth) {
        if (depth >= kMaxBundleDepth) return malformed("bundles nested too deep");
        if (data.size() < kBundleTag.size() + kTimeTagSize || data.size() % 4 != 0)
            return malformed("malformed bundle");
        const OscTime tag{readBigEndian32(data.data() + 8), readBigEndian32(data.data() + 12)};
        // A time tag of 1 means "now"; anything later than now is a schedule we do not keep.
        const bool immediate = tag.seconds == 0 && tag.fraction == 1;
        const bool future = !immediate && isLater(tag, now_);
        // A bundle for later is read all the same, so that bytes in it that do not parse drop
        // the packet as anywhere else; then its commands are set aside, and it counts once.
        const OscDecoded before = future ? result : OscDecoded{};
        elements(data, depth);
        if (future && !result.malformed) {
            result = before;
            drop("bundle time tag in the future");
        }
    }

    void elements(std::span<const std::uint8_t> data, int depth) {
        std::size_t at = kBundleTag.size() + kTimeTagSize;
        while (at < data.size()) {
            if (data.size() - at < kElementSizeField) return malformed("truncated bundle");
            const std::uint32_t size = readBigEndian32(data.data() + at);
            at += kElementSizeField;
            if (size == 0 || size % 4 != 0 || size > data.size() - at)
                return malformed("malformed bundle element");
            element(data.subspan(at, size), depth + 1);
            if (result.malformed) return;
            at += size;
        }
    }

    void message(std::span<const std::uint8_t> data) {
        int status = 0;
        // liblo copies what it decodes and does not write to the data it is given.
        Message decoded{
            lo_message_deserialise(const_cast<std::uint8_t*>(data.data()), data.size(), &status)};
        if (!decoded || status != 0) return malformed("malformed message");
        // A message that liblo took starts with its address, a string ending inside the data.
        const auto* text = reinterpret_cast<const char*>(data.data());
        const std::string_view address{text, strnlen(text, data.size())};
        if (const auto command = mapAddress(address, decoded.get()))
            result.commands.push_back(*command);
    }

    std::optional<Command> mapAddress(std::string_view address, lo_message message) {
        if (address == "/selvio/press" || address == "/selvio/stop") {
            const bool press = address == "/selvio/press";
            const auto index = intArgument(message);
            if (!index) return drop("wrong argument type"), std::nullopt;
            if (*index < 0 || *index >= (press ? kButtons : kSlots))
                return drop("index out of range"), std::nullopt;
            return Command{press ? Action::Press : Action::Stop, *index};
        }
        const bool noArguments = lo_message_get_argc(message) == 0;
        if (address == "/selvio/stopall" || address == "/selvio/subscribe") {
            if (!noArguments) return drop("unexpected arguments"), std::nullopt;
            return Command{address == "/selvio/stopall" ? Action::StopAll : Action::Subscribe, 0};
        }
        return drop("unknown address"), std::nullopt;
    }

    OscTime now_;
};

}  // namespace

OscTime oscTimeNow() {
    lo_timetag now{};
    lo_timetag_now(&now);
    return {now.sec, now.frac};
}

OscDecoded decodeOscPacket(std::span<const std::uint8_t> packet, OscTime now) {
    Walker walker(now);
    if (packet.empty() || packet.size() > kMaxOscPacket) {
        walker.result.ignored = 1;
        walker.result.problem = packet.empty() ? "empty packet" : "oversized packet";
        walker.result.malformed = true;
        return std::move(walker.result);
    }
    walker.element(packet, 0);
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

}  // namespace selvio::remote
