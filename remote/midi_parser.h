#pragma once
// MIDI bytes in, remote commands out. A byte stream parser (running status, System Exclusive,
// system common and real-time bytes read past) feeding the note map. Pure: no I/O, no allocation,
// so the MIDI thread may run it and the fuzzer may drive it.

#include "remote/remote_command.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace selvio::remote {

// Channel message kinds, the high nibble of a status byte (the low one is the channel), and the
// velocity the player's feedback lights a pad with.
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;
inline constexpr std::uint8_t kFullVelocity = 127;

// Which notes do what. Channel 0 takes every channel, 1..16 only that one. Where the notes of two
// uses meet, a press comes first, then a stop, then the fade (see remote_settings.h).
struct MidiMap {
    int firstNote = 36;  // firstNote + i presses button i
    int stopNote = 60;   // stopNote + k stops slot k; stopNote + 4 stops every slot
    int fadeNote = 65;   // fades every playing slot over fadeSeconds
    float fadeSeconds = 2.0f;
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

// The player's own feedback coming back as input. A controller that echoes what it is sent (its
// MIDI thru left on), or the output port linked to the input by mistake, returns each Note On the
// player sends to light a pad; taken as a press it would restart the button's sound a cycle or
// two after it started. A Note On equal to one the player sent (status, note and velocity) that
// comes within kWindowNs of it is taken for that echo, once, and dropped. A real press equal to
// it in that time is dropped too: striking a pad again within a fifth of a second of its sound
// starting is the one press lost. Pure and of fixed size: the MIDI thread may keep one.
class FeedbackEcho {
public:
    // A round trip through the graph takes a cycle or two, at most a few tens of milliseconds at
    // the quanta a desktop runs, plus what a controller adds; kept well short of a second press.
    static constexpr std::int64_t kWindowNs = 200'000'000;

    // A Note On the player sent at nowNs (ns of a steady clock). Other messages are not noted.
    void sent(const MidiMessage& message, std::int64_t nowNs);
    // True, once, when message repeats a Note On sent within kWindowNs before nowNs.
    bool echoes(const MidiMessage& message, std::int64_t nowNs);

private:
    struct Sent {
        std::uint8_t status = 0;  // 0: nothing pending on this note
        std::uint8_t velocity = 0;
        std::int64_t atNs = 0;
    };
    std::array<Sent, 128> notes_{};
};

// The commands in a stream of bytes, for each one the callback is given, in order; a message for
// which ignore(message) is true gives none.
template <class Ignore, class Sink>
void decodeMidiExcept(MidiParser& parser, const MidiMap& map, std::span<const std::uint8_t> bytes,
                      Ignore&& ignore, Sink&& sink) {
    for (const std::uint8_t byte : bytes) {
        const auto message = parser.feed(byte);
        if (!message || (message->status & 0xF0) != kNoteOn || message->data2 == 0) continue;
        if (ignore(*message)) continue;
        const int channel = (message->status & 0x0F) + 1;
        if (const auto command = map.noteOn(channel, message->data1)) sink(*command);
    }
}

template <class Sink>
void decodeMidi(MidiParser& parser, const MidiMap& map, std::span<const std::uint8_t> bytes,
                Sink&& sink) {
    decodeMidiExcept(
        parser, map, bytes, [](const MidiMessage&) { return false; }, std::forward<Sink>(sink));
}

}  // namespace selvio::remote
