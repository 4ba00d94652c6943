#include "remote/remote_settings.h"

#include "settings/settings_file.h"

#include <QSettings>

namespace selvio::remote {

RemoteSettings readRemoteSettings(const QSettings& file) {
    using settings::readInteger;
    RemoteSettings remote;
    remote.oscPort = readInteger(file, kOscPort, kPortRange, remote.oscPort);
    const QString listen = settings::readText(file, kOscListen, remote.oscListen).trimmed();
    if (!listen.isEmpty())
        remote.oscListen = listen;
    else
        settings::reportNotTaken(kOscListen, settings::stored(file, kOscListen),
                                 QStringLiteral("an address"), remote.oscListen);
    remote.oscAllow = settings::readList(file, kOscAllow);
    MidiMap& midi = remote.midi;
    midi.firstNote = readInteger(file, kMidiFirstNote, kNoteRange, midi.firstNote);
    midi.stopNote = readInteger(file, kMidiStopNote, kNoteRange, midi.stopNote);
    midi.channel = readInteger(file, kMidiChannel, kChannelRange, midi.channel,
                               midi.channel == 0 ? "every channel" : nullptr);
    remote.midiConnect = settings::readList(file, kMidiConnect);
    return remote;
}

RemoteSettings readRemoteSettings() {
    const settings::Reading reading;
    return readRemoteSettings(reading.settings());
}

}  // namespace selvio::remote
