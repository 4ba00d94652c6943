#pragma once
// The settings file's group [Remote]: how the player listens for remote presses. A key that is
// absent or does not hold a usable value takes its default, so a hand-edited file never turns
// the remote off by accident, nor opens a port beyond the loopback; a value not used is named on
// standard error when the group is read, once at start, and so is a note given two uses (the
// press of a button comes first, then a stop, then the fade).

#include "remote/midi_parser.h"
#include "settings/values.h"

#include <QString>
#include <QStringList>

class QSettings;

namespace selvio::remote {

// What the numbers can be.
inline constexpr settings::IntegerRange kPortRange{"a port", 0, 65535};
inline constexpr settings::IntegerRange kNoteRange{"a MIDI note", 0, 127};
inline constexpr settings::IntegerRange kChannelRange{"a MIDI channel", 0, 16};
inline constexpr settings::DecimalRange kFadeRange{"a fade in seconds", kShortestFade,
                                                   kLongestFade};

inline constexpr int kDefaultOscPort = 9420;

// The group's keys, the numbers' with their ranges and defaults (the MIDI map's own).
inline constexpr auto kRemoteGroup = "Remote";
inline constexpr settings::IntegerKey kOscPort{kRemoteGroup, "OscPort", kPortRange,
                                               kDefaultOscPort};
inline constexpr settings::Key kOscListen{kRemoteGroup, "OscListen"};
inline constexpr settings::Key kOscAllow{kRemoteGroup, "OscAllow"};
inline constexpr settings::IntegerKey kMidiFirstNote{kRemoteGroup, "MidiFirstNote", kNoteRange,
                                                     MidiMap{}.firstNote};
inline constexpr settings::IntegerKey kMidiStopNote{kRemoteGroup, "MidiStopNote", kNoteRange,
                                                    MidiMap{}.stopNote};
inline constexpr settings::IntegerKey kMidiFadeNote{kRemoteGroup, "MidiFadeNote", kNoteRange,
                                                    MidiMap{}.fadeNote};
inline constexpr settings::DecimalKey kFadeSeconds{kRemoteGroup, "FadeSeconds", kFadeRange,
                                                   MidiMap{}.fadeSeconds, "2"};
inline constexpr settings::IntegerKey kMidiChannel{
    kRemoteGroup, "MidiChannel", kChannelRange, MidiMap{}.channel,
    MidiMap{}.channel == 0 ? "every channel" : nullptr};
inline constexpr settings::Key kMidiConnect{kRemoteGroup, "MidiConnect"};

struct RemoteSettings {
    int oscPort = kDefaultOscPort;  // 0: no OSC
    QString oscListen = QStringLiteral("127.0.0.1");
    QStringList oscAllow;     // addresses and subnets that may send (see address_filter.h)
    MidiMap midi;             // notes and channel
    QStringList midiConnect;  // MIDI ports to connect to, at start and whenever they appear
};

// The group as the settings hold it.
RemoteSettings readRemoteSettings(const QSettings& settings);
// The group as the per-user settings file holds it now.
RemoteSettings readRemoteSettings();

// The notes that the map gives two uses, one line each ("[Remote] MidiFadeNote 65 also presses
// button 17 (MidiFirstNote 48); it presses, and no note fades"); none when each has its own.
QStringList midiNoteClashes(const MidiMap& map);

}  // namespace selvio::remote
