// libFuzzer target for the remote's message handling: the first byte chooses OSC (even) or MIDI
// (odd), the rest is one OSC datagram (a message, or a bundle of several elements with time
// tags, nested; corpus/ seeds both) or a stretch of a MIDI stream, decoded as the player decodes
// them. The commands of bundles for later go into the player's own schedule, before a wall of
// the fuzzer's own and on a clock of its own, which is then run to its end. Built and run under
// AddressSanitizer and UndefinedBehaviorSanitizer (see CMakeLists.txt here).
//
// Now, for an OSC bundle, is its own time tag less the first byte's upper seven bits in seconds
// (less 8: from 8 s behind to 119 s ahead), so that most inputs are bundles for later, some too
// far ahead and some late; for anything else it is a fixed time.
#include "remote/cart_wall.h"
#include "remote/midi_parser.h"
#include "remote/osc_decoding.h"
#include "remote/osc_schedule.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using namespace selvio::remote;

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kStartNs = 1'000'000'000'000;  // the fuzzer's steady clock at the start

[[noreturn]] void fail() { __builtin_trap(); }

bool inRange(const Command& command) {
    switch (command.action) {
    case Action::Press: return command.index >= 0 && command.index < kButtons;
    case Action::Stop:
    case Action::Fade: return command.index >= 0 && command.index < kSlots;
    case Action::StopAll:
    case Action::FadeAll:
    case Action::Subscribe: return command.index == 0;
    }
    return false;
}

bool fadeInRange(double seconds) {
    return seconds >= static_cast<float>(kShortestFade) &&
           seconds <= static_cast<float>(kLongestFade);
}

// Checks what reaches it against the range of each command and against the clock.
class CheckingWall : public CartWall {
public:
    explicit CheckingWall(const std::int64_t& now) : now_(now) {}

    void press(int, Origin) override { fail(); }  // a schedule hands presses on with a time
    void pressAt(int button, std::int64_t heardNs) override {
        if (button < 0 || button >= kButtons) fail();
        // Not before its lead, never after its time, and within the minute a tag may be ahead.
        if (now_ < heardNs - kScheduleLeadMs * kNsPerMs || now_ > heardNs) fail();
        if (heardNs < kStartNs || heardNs > kStartNs + kLatestTagNs) fail();
        ++ran;
    }
    void stop(int slot) override {
        if (slot < 0 || slot >= kSlots) fail();
        ++ran;
    }
    void stopAll() override { ++ran; }
    void fade(int slot, double seconds) override {
        if (slot < 0 || slot >= kSlots || !fadeInRange(seconds)) fail();
        ++ran;
    }
    void fadeAll(double seconds) override {
        if (!fadeInRange(seconds)) fail();
        ++ran;
    }
    bool playing(int) const override { return false; }

    std::size_t ran = 0;

private:
    const std::int64_t& now_;
};

std::uint32_t bigEndian32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           std::uint32_t{at[3]};
}

OscTime nowFor(std::span<const std::uint8_t> packet, std::uint8_t selector) {
    constexpr OscTime kFixed{4'000'000'000u, 0};
    if (packet.size() < 16 || std::memcmp(packet.data(), "#bundle\0", 8) != 0) return kFixed;
    const OscTime tag{bigEndian32(packet.data() + 8), bigEndian32(packet.data() + 12)};
    const int secondsAhead = (selector >> 1) - 8;
    return {tag.seconds - static_cast<std::uint32_t>(secondsAhead), tag.fraction};
}

void schedule(const OscDecoded& decoded) {
    std::int64_t now = kStartNs;
    CheckingWall wall(now);
    OscSchedule held(wall);
    held.setClock([&now] { return now; });
    std::size_t added = 0;
    for (const ScheduledCommand& later : decoded.scheduled) {
        if (later.afterNs <= 0 || later.afterNs > kLatestTagNs) fail();
        if (!inRange(later.command)) fail();
        held.add(later.command, kStartNs + later.afterNs);
        if (later.command.action != Action::Subscribe) ++added;
        if (held.held() > OscSchedule::kMaxHeld) fail();
    }
    const std::size_t kept = held.held();
    if (kept != std::min(added, OscSchedule::kMaxHeld)) fail();
    // The timer's turns, each at the time it asks for, or at once when that time has passed (a
    // press due sooner than the lead it is handed over with): everything kept runs, once.
    while (const auto next = held.nextNs()) {
        now = std::max(now, *next);
        const std::size_t before = held.held();
        held.runDue();
        if (held.held() >= before) fail();
    }
    if (wall.ran != kept) fail();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The schedule's timer needs an application; it is never run, the fuzzer turns the clock.
    static const auto application = std::make_unique<QCoreApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const OscDecoded decoded = decodeOscPacket(rest, nowFor(rest, data[0]));
        // A packet that does not parse is dropped whole, bundles and all: nothing of it runs.
        if (decoded.malformed && (!decoded.commands.empty() || !decoded.scheduled.empty())) fail();
        if ((decoded.refused > 0) != (decoded.refusal != nullptr)) fail();
        for (const Command& command : decoded.commands) {
            if (!inRange(command)) fail();
            if ((command.action == Action::Fade || command.action == Action::FadeAll) &&
                !fadeInRange(command.seconds))
                fail();
        }
        schedule(decoded);
        return 0;
    }
    static MidiParser parser;  // a stream: state carries over from one input to the next
    MidiMap map;
    map.channel = data[0] >> 4;
    decodeMidi(parser, map, rest, [](const Command& command) {
        if (!inRange(command)) fail();
    });
    return 0;
}
