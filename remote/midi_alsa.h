#pragma once
// MIDI through the ALSA sequencer: a client "ΣέλβιοPlayer" with one port that takes and sends
// notes. The sequencer hands over whole events (the kernel has read running status and the like),
// read on the GUI thread when the event loop sees the sequencer's descriptor ready; nothing waits.
// New ports are announced by the sequencer itself, so MidiConnect also catches a controller
// plugged in after the start.

#include "remote/midi_parser.h"
#include "remote/midi_port.h"

#include <QStringList>

#include <memory>
#include <vector>

class QSocketNotifier;
struct _snd_seq;

namespace selvio::remote {

class AlsaMidiPort final : public MidiPort {
    Q_OBJECT
public:
    // Whether this kernel offers the sequencer at all.
    static bool available();
    // Null when the sequencer cannot be opened or refuses the port.
    static std::unique_ptr<AlsaMidiPort> open(const RemoteSettings& settings, Run run);
    ~AlsaMidiPort() override;

    void sendState(int button, bool playing) override;
    const char* kind() const override { return "ALSA sequencer"; }

private:
    AlsaMidiPort(Run run, _snd_seq* sequencer, int port, const RemoteSettings& settings);
    void readEvents();
    void connectWanted(int client, int port);
    void connectExisting();

    _snd_seq* sequencer_ = nullptr;
    int port_ = -1;
    MidiMap map_;
    FeedbackEcho echo_;  // the pads' Note Ons, so that their echo is taken for no press
    QStringList connectTo_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

}  // namespace selvio::remote
