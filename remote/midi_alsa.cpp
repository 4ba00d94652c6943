/*
 * Joins the ALSA sequencer as a client with one port that can be read from and written to,
 * subscriptions allowed both ways. The sequencer's poll descriptors feed QSocketNotifiers, so
 * incoming events are read from the Qt event loop. Note-ons are turned into commands through map_
 * and handed to run_. Button play state goes back out as note-on or note-off. When connectTo_
 * names some texts, ports whose names contain one are connected at start and again whenever the
 * sequencer announces a new port.
 */
#include "remote/midi_alsa.h"

#include "base/error_line.h"
#include "base/steady_clock.h"
#include "remote/remote_settings.h"

#include <QSocketNotifier>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace selvio::remote {

// Without read and write access to the sequencer device, open gives no port instead of failing
// later.
bool AlsaMidiPort::available() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

std::unique_ptr<AlsaMidiPort> AlsaMidiPort::open(const RemoteSettings& settings, Run run) {
    if (!available()) return nullptr;
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    // Both failures yield -1, so one path below closes the sequencer.
    const int port = [&] {
        if (snd_seq_set_client_name(sequencer, kMidiPortName) < 0) return -1;
        return snd_seq_create_simple_port(
            sequencer, kMidiPortName,
            SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_READ |
                SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }();
    // Nothing owns the sequencer yet, so it is closed here.
    if (port < 0) {
        snd_seq_close(sequencer);
        return nullptr;
    }
    // From here the port owns the sequencer; its destructor closes it.
    return std::unique_ptr<AlsaMidiPort>(
        new AlsaMidiPort(std::move(run), sequencer, port, settings));
}

AlsaMidiPort::AlsaMidiPort(Run run, snd_seq_t* sequencer, int port, const RemoteSettings& settings)
    : MidiPort(std::move(run)),
      sequencer_(sequencer),
      port_(port),
      map_(settings.midi),
      connectTo_(settings.midiConnect) {
    const int count = snd_seq_poll_descriptors_count(sequencer_, POLLIN);
    // A negative count (an error) is clamped to zero, leaving no notifiers and so no reading.
    std::vector<pollfd> descriptors(static_cast<std::size_t>(count > 0 ? count : 0));
    const int filled = snd_seq_poll_descriptors(sequencer_, descriptors.data(),
                                                static_cast<unsigned>(descriptors.size()), POLLIN);
    // Only the descriptors actually filled in are watched.
    for (int i = 0; i < filled; ++i) {
        auto notifier = std::make_unique<QSocketNotifier>(
            descriptors[static_cast<std::size_t>(i)].fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, &AlsaMidiPort::readEvents);
        notifiers_.push_back(std::move(notifier));
    }
    if (!connectTo_.isEmpty()) {
        // The sequencer announces every new port here: a controller plugged in later.
        if (snd_seq_connect_from(sequencer_, port_, SND_SEQ_CLIENT_SYSTEM,
                                 SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
            errorLine("MIDI: new ports will not be connected");
        // The announcements are subscribed before the scan, so a port appearing during the scan
        // still arrives later as PORT_START.
        connectExisting();
    }
}

AlsaMidiPort::~AlsaMidiPort() {
    // The notifiers go first, so none still watches descriptors of a closed sequencer.
    notifiers_.clear();
    snd_seq_close(sequencer_);
}

void AlsaMidiPort::connectExisting() {
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    if (snd_seq_client_info_malloc(&client) < 0) return;
    if (snd_seq_port_info_malloc(&port) < 0) {
        snd_seq_client_info_free(client);
        return;
    }
    // Starting from -1 makes the query return the first client; the same holds for ports below.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(sequencer_, port) >= 0)
            connectWanted(id, snd_seq_port_info_get_port(port));
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
}

void AlsaMidiPort::connectWanted(int client, int port) {
    // This client and the system client are never connected, so the port never subscribes to
    // itself or to the announce port.
    if (client == snd_seq_client_id(sequencer_) || client == SND_SEQ_CLIENT_SYSTEM) return;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    if (snd_seq_client_info_malloc(&clientInfo) < 0) return;
    if (snd_seq_port_info_malloc(&portInfo) < 0) {
        snd_seq_client_info_free(clientInfo);
        return;
    }
    if (snd_seq_get_any_client_info(sequencer_, client, clientInfo) >= 0 &&
        snd_seq_get_any_port_info(sequencer_, client, port, portInfo) >= 0) {
        // Client and port names are joined, so a configured text found in either one selects the
        // port.
        const QString names = QString::fromUtf8(snd_seq_client_info_get_name(clientInfo)) +
                              QLatin1Char('\n') +
                              QString::fromUtf8(snd_seq_port_info_get_name(portInfo));
        const unsigned capability = snd_seq_port_info_get_capability(portInfo);
        bool wanted = false;
        for (const QString& name : connectTo_) wanted = wanted || names.contains(name);
        // A port we can subscribe to for reading sends its notes in; one that takes subscribed
        // writes receives the feedback. Either direction may fail without stopping the other.
        if (wanted && (capability & SND_SEQ_PORT_CAP_SUBS_READ) &&
            snd_seq_connect_from(sequencer_, port_, client, port) < 0)
            errorLine("MIDI: cannot connect from %d:%d", client, port);
        if (wanted && (capability & SND_SEQ_PORT_CAP_SUBS_WRITE) &&
            snd_seq_connect_to(sequencer_, port_, client, port) < 0)
            errorLine("MIDI: cannot connect to %d:%d", client, port);
    }
    snd_seq_port_info_free(portInfo);
    snd_seq_client_info_free(clientInfo);
}

void AlsaMidiPort::readEvents() {
    snd_seq_event_t* event = nullptr;
    // Non-blocking: ends with -EAGAIN once the queue is empty.
    while (snd_seq_event_input(sequencer_, &event) >= 0 && event != nullptr) {
        // A note-on with velocity 0 is a note-off by MIDI convention and is ignored.
        if (event->type == SND_SEQ_EVENT_NOTEON && event->data.note.velocity > 0) {
            // The status byte is rebuilt with ALSA's 0-based channel so it can be compared with
            // what sendState recorded.
            const MidiMessage message{
                static_cast<std::uint8_t>(kNoteOn | (event->data.note.channel & 0x0F)),
                event->data.note.note, event->data.note.velocity};
            // Note-ons that echo_ reports as echoes of feedback sent below are dropped before
            // mapping, so a pad that reflects its own light is not taken as a press.
            if (echo_.echoes(message, steadyNowNs())) continue;
            // The map counts channels from 1: ALSA channel 0 is channel 1 here.
            if (const auto command =
                    map_.noteOn(event->data.note.channel + 1, event->data.note.note))
                run_(*command);
        } else if (event->type == SND_SEQ_EVENT_PORT_START && !connectTo_.isEmpty()) {
            // PORT_START reaches us through the announce subscription made in the constructor.
            connectWanted(event->data.addr.client, event->data.addr.port);
        }
    }
}

void AlsaMidiPort::sendState(int button, bool playing) {
    const auto note = map_.buttonNote(button);
    // A button with no note in the map sends nothing.
    if (!note) return;
    snd_seq_event_t event{};
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, static_cast<unsigned char>(port_));
    snd_seq_ev_set_subs(&event);
    // Sent from our port to every subscriber at once, without an ALSA queue.
    snd_seq_ev_set_direct(&event);
    // The feedback channel counts from 1, ALSA's from 0: channel 10 goes out as 9.
    const auto channel = static_cast<unsigned char>(map_.feedbackChannel() - 1);
    const auto key = static_cast<unsigned char>(*note);
    if (playing)
        snd_seq_ev_set_noteon(&event, channel, key, kFullVelocity);
    else
        snd_seq_ev_set_noteoff(&event, channel, key, 0);
    // Non-blocking: a full output buffer drops the message; the pad shows the next change.
    if (snd_seq_event_output_direct(sequencer_, &event) < 0) {
        errorLine("MIDI: feedback not sent");
        return;
    }
    // Only note-ons are recorded, since readEvents checks only note-ons with a velocity above zero
    // against them.
    if (playing)
        echo_.sent({static_cast<std::uint8_t>(kNoteOn | channel), key, kFullVelocity},
                   steadyNowNs());
}

}  // namespace selvio::remote
