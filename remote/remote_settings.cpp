/*
 * Reads the remote settings into RemoteSettings: the OSC port, listening address and allowed
 * senders, the MIDI note map, fade length and channel, and the MIDI connections. Every pair of
 * uses that the MIDI map gives one note is reported on standard error. The overload without
 * arguments opens the settings through settings::Reading and hands them to the reading overload.
 */
#include "remote/remote_settings.h"

#include "base/error_line.h"
#include "settings/settings_file.h"

#include <QSettings>

#include <algorithm>
#include <cstdio>

namespace selvio::remote {

RemoteSettings readRemoteSettings(const QSettings& file) {
    using settings::readInteger;
    RemoteSettings remote;
    remote.oscPort = readInteger(file, kOscPort);
    // A blank or whitespace-only address keeps the default already in remote.oscListen, and the
    // stored text is reported as not taken.
    const QString listen = settings::readText(file, kOscListen, remote.oscListen).trimmed();
    if (!listen.isEmpty())
        remote.oscListen = listen;
    else
        settings::reportNotTaken(kOscListen, settings::stored(file, kOscListen),
                                 QStringLiteral("an address"), remote.oscListen);
    remote.oscAllow = settings::readList(file, kOscAllow);
    MidiMap& midi = remote.midi;
    midi.firstNote = readInteger(file, kMidiFirstNote);
    midi.stopNote = readInteger(file, kMidiStopNote);
    midi.fadeNote = readInteger(file, kMidiFadeNote);
    // The key has a default: there is always a value.
    midi.fadeSeconds = static_cast<float>(*settings::readDecimal(file, kFadeSeconds));
    midi.channel = readInteger(file, kMidiChannel);
    remote.midiConnect = settings::readList(file, kMidiConnect);
    // Clashes are only reported, one line each; the map is returned exactly as read.
    for (const QString& clash : midiNoteClashes(midi))
        errorLine("%s", clash.toLocal8Bit().constData());
    std::fflush(stderr);
    return remote;
}

QStringList midiNoteClashes(const MidiMap& map) {
    QStringList clashes;
    // Button notes run from firstNote to here, and stop notes run from stopNote through
    // stopAllNote, one note per slot plus one for stopping all.
    const int lastButtonNote = map.firstNote + kButtons - 1;
    const int stopAllNote = map.stopNote + kSlots;
    // Two ranges overlap from the higher start to the lower end. For example, buttons on 60–78 and
    // stops on 70–74 give first 70 and last 74, so notes 70–74 clash; when first exceeds last,
    // nothing overlaps.
    const int first = std::max(map.firstNote, map.stopNote);
    // A use that would fall past the highest note has no note to share.
    const int last = std::min({lastButtonNote, stopAllNote, kNoteRange.highest});
    if (first <= last) {
        const QString notes = first == last ? QStringLiteral("note %1").arg(first)
                                            : QStringLiteral("notes %1–%2").arg(first).arg(last);
        clashes.append(QStringLiteral("[Remote] %1 both press buttons (MidiFirstNote %2) and stop "
                                      "(MidiStopNote %3); they press")
                           .arg(notes)
                           .arg(map.firstNote)
                           .arg(map.stopNote));
    }
    // The button range is tested first, so a fade note that lies in both ranges is reported once,
    // as a press.
    if (map.fadeNote >= map.firstNote && map.fadeNote <= lastButtonNote) {
        clashes.append(QStringLiteral("[Remote] MidiFadeNote %1 also presses button %2 "
                                      "(MidiFirstNote %3); it presses, and no note fades")
                           .arg(map.fadeNote)
                           .arg(map.fadeNote - map.firstNote)
                           .arg(map.firstNote));
    } else if (map.fadeNote >= map.stopNote && map.fadeNote <= stopAllNote) {
        clashes.append(QStringLiteral("[Remote] MidiFadeNote %1 also stops (MidiStopNote %2); it "
                                      "stops, and no note fades")
                           .arg(map.fadeNote)
                           .arg(map.stopNote));
    }
    return clashes;
}

RemoteSettings readRemoteSettings() {
    // reading lives until the return, so the QSettings it hands over stays valid for the whole
    // read.
    const settings::Reading reading;
    return readRemoteSettings(reading.settings());
}

}  // namespace selvio::remote
