#pragma once
// One OSC datagram in, remote commands out. The messages themselves are decoded by liblo
// (lo_message_deserialise); this walks the bundles around them, reads their time tags and maps
// the address space:
//   /selvio/press i     press button i (0..18)
//   /selvio/stop i      stop slot i (0..3)
//   /selvio/stopall     stop every slot
//   /selvio/fade i f    fade slot i (0..3) to silence over f seconds (0.1..30), then stop it
//   /selvio/fadeall f   fade every playing slot over f seconds
//   /selvio/subscribe   the sender receives /selvio/state ii on every change, /selvio/time iiff
// An int argument may come as a float with a whole value, and a number of seconds as an int.
// Everything else is ignored and counted. A packet is decoded whole before any of it runs, and
// one that does not parse (a message liblo refuses, a bundle element whose size does not fit,
// bundles nested too deep) is dropped whole, bundle and all: a bundle runs all of its commands or
// none. A well-formed message that is not ours (an unknown address, an index out of range) drops
// only itself.
//
// Time tags: a bundle's tag is wall-clock time (NTP: seconds since 1900 and a binary fraction),
// as the station's automation keeps it. A tag up to 60 s ahead of now schedules the bundle's
// commands for then; "immediately" (1, and 0, which some senders write for it) and a tag up to
// 1 s behind now run them at once. A bundle further ahead or further behind is refused, with all
// it holds. A bundle inside another takes its time from its own tag, which may not be earlier
// than the enclosing one's (OSC 1.0): an inner bundle that is earlier is refused alone, the rest
// of the packet runs; an inner "immediately" means the enclosing bundle's time. No sockets and no
// clock of its own (now is given), so it can be table-tested and fuzzed as it runs.

#include "remote/remote_command.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace selvio::remote {

// The largest datagram taken: a bundle of a few dozen commands fits many times over.
inline constexpr std::size_t kMaxOscPacket = 4096;

// How far ahead a bundle may be scheduled, and how late one may come and still run at once.
inline constexpr std::int64_t kLatestTagNs = 60'000'000'000;
inline constexpr std::int64_t kEarliestTagNs = -1'000'000'000;

// An OSC (NTP) time: seconds since 1900 and a binary fraction of a second.
struct OscTime {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;

    friend bool operator==(const OscTime&, const OscTime&) = default;
};
// Now on the wall clock (CLOCK_REALTIME), to the nanosecond it keeps.
OscTime oscTimeNow();
// A time of the wall clock, in ns since 1970, as an OSC time.
OscTime oscTimeOfUnixNs(std::int64_t ns);
// Nanoseconds from now to tag, negative when tag has passed. The seconds are compared modulo
// 2^32, so that a tag just past the NTP era's end (2036) is seconds after one just before it.
std::int64_t nsFrom(OscTime now, OscTime tag);

// A command of a bundle for later, due afterNs after the now the packet was decoded at.
struct ScheduledCommand {
    Command command;
    std::int64_t afterNs = 0;

    friend bool operator==(const ScheduledCommand&, const ScheduledCommand&) = default;
};

struct OscDecoded {
    std::vector<Command> commands;            // to run at once, in order
    std::vector<ScheduledCommand> scheduled;  // to run later, in the packet's order
    int ignored = 0;                          // messages or packets dropped
    const char* problem = nullptr;            // why the first of them was dropped
    int refused = 0;                          // bundles whose time tag was refused
    const char* refusal = nullptr;            // why the first of them was
    bool malformed = false;                   // the packet did not parse: dropped whole
};

OscDecoded decodeOscPacket(std::span<const std::uint8_t> packet, OscTime now);

// The address, the port and the button states of one /selvio/state message, serialised.
std::vector<std::uint8_t> encodeOscState(int button, bool playing);

// One /selvio/time iiff message (slot, button, seconds heard, seconds left), serialised into a
// buffer of its own: sent ten times a second for each playing slot, it is written without an
// allocation.
inline constexpr std::size_t kOscTimeMessageSize = 40;
std::array<std::uint8_t, kOscTimeMessageSize> encodeOscTime(int slot, int button,
                                                            float heardSeconds, float leftSeconds);

}  // namespace selvio::remote
