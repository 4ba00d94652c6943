#pragma once
// The settings file's group [Remote]: how the player listens for remote presses. A key that is
// absent or does not hold a usable value takes its default, so a hand-edited file never turns
// the remote off by accident, nor opens a port beyond the loopback.

#include "remote/midi_parser.h"

#include <QString>
#include <QStringList>

class QSettings;

namespace selvio::remote {

inline constexpr int kDefaultOscPort = 9420;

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

}  // namespace selvio::remote
