// libFuzzer target for the remote's message handling: the first byte chooses OSC (even) or MIDI
// (odd), the rest is one OSC datagram (a message, or a bundle of several elements with time
// tags, nested; corpus/ seeds both) or a stretch of a MIDI stream, decoded as the player decodes
// them. Built and run under AddressSanitizer and UndefinedBehaviorSanitizer (see CMakeLists.txt
// here).
#include "remote/midi_parser.h"
#include "remote/osc_decoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace selvio::remote;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const OscDecoded decoded = decodeOscPacket(rest, oscTimeNow());
        // A packet that does not parse is dropped whole, bundles and all: nothing of it runs.
        if (decoded.malformed && !decoded.commands.empty()) __builtin_trap();
        for (const Command& command : decoded.commands) {
            if (command.action == Action::Press && (command.index < 0 || command.index >= kButtons))
                __builtin_trap();
            if (command.action == Action::Stop && (command.index < 0 || command.index >= kSlots))
                __builtin_trap();
        }
        return 0;
    }
    static MidiParser parser;  // a stream: state carries over from one input to the next
    MidiMap map;
    map.channel = data[0] >> 4;
    decodeMidi(parser, map, rest, [](const Command& command) {
        if (command.index < 0 || command.index >= kButtons) __builtin_trap();
    });
    return 0;
}
