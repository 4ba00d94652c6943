#pragma once
// MIDI bytes in, remote commands out. A byte stream parser (running status, System Exclusive,
// system common and real-time bytes read past) feeding the note map. Pure: no I/O, no allocation,
// so the MIDI thread may run it and the fuzzer may drive it.

#include "remote/remote_command.h"

#include <cstdint>
#include <optional>
#include <span>

namespace selvio::remote {

// Which notes do what. Channel 0 takes every channel, 1..16 only that one.
struct MidiMap {
    int firstNote = 36;  // firstNote + i presses button i
    int stopNote = 60;   // stopNote + k stops slot k; stopNote + 4 stops every slot
    int channel = 0;

    // The command a Note On with velocity > 0 on channel (1..16) asks for, if any.
    std::optional<Command> noteOn(int channel, int note) const;
    // The note that shows button i's state on a pad, or nothing when it is not a MIDI note.
    std::optional<int> buttonNote(int button) const;
    // The channel feedback goes out on (1..16).
    int feedbackChannel() const { return channel == 0 ? 1 : channel; }
};

// A complete channel message, as the parser reassembles it.
struct MidiMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

class MidiParser {
public:
    // One byte of the stream; a channel message when this byte completes one.
    std::optional<MidiMessage> feed(std::uint8_t byte);

private:
    std::uint8_t runningStatus_ = 0;  // 0: none (after SysEx or system common, or at start)
    std::uint8_t firstData_ = 0;
    int dataSeen_ = 0;
    int skipData_ = 0;  // data bytes of a system common message still to read past
    bool inSysEx_ = false;
};

// The commands in a stream of bytes, for each one the callback is given, in order.
template <class Sink>
void decodeMidi(MidiParser& parser, const MidiMap& map, std::span<const std::uint8_t> bytes,
                Sink&& sink) {
    for (const std::uint8_t byte : bytes) {
        const auto message = parser.feed(byte);
        if (!message || (message->status & 0xF0) != 0x90 || message->data2 == 0) continue;
        const int channel = (message->status & 0x0F) + 1;
        if (const auto command = map.noteOn(channel, message->data1)) sink(*command);
    }
}

}  // namespace selvio::remote
