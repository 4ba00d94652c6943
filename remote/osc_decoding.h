#pragma once
// One OSC datagram in, remote commands out. The messages themselves are decoded by liblo
// (lo_message_deserialise); this walks the bundles around them, checks their time tags and maps
// the address space:
//   /selvio/press i   press button i (0..18)
//   /selvio/stop i    stop slot i (0..3)
//   /selvio/stopall   stop every slot
//   /selvio/subscribe the sender receives /selvio/state ii on every change
// An int argument may come as a float with a whole value. Everything else is ignored and
// counted. A packet is decoded whole before any of it runs, and one that does not parse (a
// message liblo refuses, a bundle element whose size does not fit, bundles nested too deep) is
// dropped whole, bundle and all: a bundle runs all of its commands or none. A well-formed message
// that is not ours (an unknown address, an index out of range, a time tag in the future) drops
// only itself. No sockets, so it can be table-tested and fuzzed as it runs.

#include "remote/remote_command.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace selvio::remote {

// The largest datagram taken: a bundle of a few dozen commands fits many times over.
inline constexpr std::size_t kMaxOscPacket = 4096;

// An OSC (NTP) time: seconds since 1900 and a binary fraction of a second.
struct OscTime {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;
};
OscTime oscTimeNow();

struct OscDecoded {
    std::vector<Command> commands;
    int ignored = 0;                // messages or packets dropped
    const char* problem = nullptr;  // why the first of them was dropped
    bool malformed = false;         // the packet did not parse: dropped whole, no commands
};

OscDecoded decodeOscPacket(std::span<const std::uint8_t> packet, OscTime now);

// The address, the port and the button states of one /selvio/state message, serialised.
std::vector<std::uint8_t> encodeOscState(int button, bool playing);

}  // namespace selvio::remote
