#include "remote/remote_settings.h"

#include "settings/settings_file.h"

#include <QSettings>

#include <optional>

namespace selvio::remote {

namespace {

// The keys of the group, written here once.
constexpr auto kOscPort = "Remote/OscPort";
constexpr auto kOscListen = "Remote/OscListen";
constexpr auto kOscAllow = "Remote/OscAllow";
constexpr auto kMidiFirstNote = "Remote/MidiFirstNote";
constexpr auto kMidiStopNote = "Remote/MidiStopNote";
constexpr auto kMidiChannel = "Remote/MidiChannel";
constexpr auto kMidiConnect = "Remote/MidiConnect";

constexpr int kHighestPort = 65535;
constexpr int kHighestNote = 127;
constexpr int kHighestChannel = 16;

// The text under a key; nothing when it is absent or not a text.
std::optional<QString> text(const QSettings& settings, const char* key) {
    if (!settings.contains(QLatin1String(key))) return std::nullopt;
    return settings::readText(settings, QLatin1String(key), QString());
}

int number(const QSettings& settings, const char* key, int lowest, int highest, int fallback) {
    const auto value = text(settings, key);
    if (!value) return fallback;
    bool ok = false;
    const int parsed = value->trimmed().toInt(&ok);
    return ok && parsed >= lowest && parsed <= highest ? parsed : fallback;
}

QStringList list(const QSettings& settings, const char* key) {
    QStringList items;
    for (const QString& item : text(settings, key).value_or(QString()).split(QLatin1Char(','))) {
        if (!item.trimmed().isEmpty()) items.append(item.trimmed());
    }
    return items;
}

}  // namespace

RemoteSettings readRemoteSettings(const QSettings& settings) {
    RemoteSettings remote;
    remote.oscPort = number(settings, kOscPort, 0, kHighestPort, remote.oscPort);
    if (const auto listen = text(settings, kOscListen); listen && !listen->trimmed().isEmpty())
        remote.oscListen = listen->trimmed();
    remote.oscAllow = list(settings, kOscAllow);
    MidiMap& midi = remote.midi;
    midi.firstNote = number(settings, kMidiFirstNote, 0, kHighestNote, midi.firstNote);
    midi.stopNote = number(settings, kMidiStopNote, 0, kHighestNote, midi.stopNote);
    midi.channel = number(settings, kMidiChannel, 0, kHighestChannel, midi.channel);
    remote.midiConnect = list(settings, kMidiConnect);
    return remote;
}

RemoteSettings readRemoteSettings() {
    const settings::Reading reading;
    return readRemoteSettings(reading.settings());
}

}  // namespace selvio::remote
