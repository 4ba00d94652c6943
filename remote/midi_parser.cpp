#include "remote/midi_parser.h"

namespace selvio::remote {

namespace {

constexpr int kStopAllOffset = kSlots;

// How many data bytes follow a status byte (channel or system common).
int dataBytesOf(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: break;
    default: return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

}  // namespace

std::optional<Command> MidiMap::noteOn(int noteChannel, int note) const {
    if (channel != 0 && noteChannel != channel) return std::nullopt;
    if (note >= firstNote && note < firstNote + kButtons)
        return Command{Action::Press, note - firstNote};
    if (note >= stopNote && note < stopNote + kSlots) return Command{Action::Stop, note - stopNote};
    if (note == stopNote + kStopAllOffset) return Command{Action::StopAll, 0};
    if (note == fadeNote) return Command{Action::FadeAll, 0, fadeSeconds};
    return std::nullopt;
}

std::optional<int> MidiMap::buttonNote(int button) const {
    const int note = firstNote + button;
    if (button < 0 || button >= kButtons || note < 0 || note > 127) return std::nullopt;
    return note;
}

void FeedbackEcho::sent(const MidiMessage& message, std::int64_t nowNs) {
    if ((message.status & 0xF0) != kNoteOn || message.data2 == 0 || message.data1 > 127) return;
    notes_[message.data1] = Sent{message.status, message.data2, nowNs};
}

bool FeedbackEcho::echoes(const MidiMessage& message, std::int64_t nowNs) {
    if (message.data1 > 127) return false;
    Sent& sent = notes_[message.data1];
    if (sent.status == 0 || sent.status != message.status || sent.velocity != message.data2)
        return false;
    const bool recent = nowNs >= sent.atNs && nowNs - sent.atNs <= kWindowNs;
    sent = Sent{};
    return recent;
}

std::optional<MidiMessage> MidiParser::feed(std::uint8_t byte) {
    // Real-time bytes (clock, start, stop, active sensing, reset) may come between any two bytes
    // and leave everything else as it was.
    if (byte >= 0xF8) return std::nullopt;
    if (byte == 0xF7) {  // end of System Exclusive; a stray one is read past as well
        inSysEx_ = false;
        return std::nullopt;
    }
    if (byte == 0xF0) {
        inSysEx_ = true;
        runningStatus_ = 0;
        return std::nullopt;
    }
    if (byte & 0x80) {
        inSysEx_ = false;
        dataSeen_ = 0;
        // System common messages cancel running status; their data is read past.
        runningStatus_ = byte < 0xF0 ? byte : 0;
        skipData_ = byte >= 0xF0 ? dataBytesOf(byte) : 0;
        return std::nullopt;
    }
    if (inSysEx_) return std::nullopt;
    if (skipData_ > 0) {
        --skipData_;
        return std::nullopt;
    }
    if (runningStatus_ == 0) return std::nullopt;  // data with no status to belong to
    if (dataSeen_ == 0) firstData_ = byte;
    ++dataSeen_;
    if (dataSeen_ < dataBytesOf(runningStatus_)) return std::nullopt;
    // Complete; the next data byte starts another message of the same status.
    dataSeen_ = 0;
    return MidiMessage{runningStatus_, firstData_,
                       dataBytesOf(runningStatus_) == 2 ? byte : std::uint8_t{0}};
}

}  // namespace selvio::remote
