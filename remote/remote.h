#pragma once
// Remote start: OSC and MIDI commands for the window, and the buttons' play state sent back to
// the controllers. Made once the window exists; everything lives on the GUI thread but the MIDI
// port's own real-time side.

#include "remote/remote_settings.h"

#include <QObject>

#include <memory>

namespace selvio {
class frmStudio;
}

namespace selvio::remote {

class MidiPort;
class OscServer;
class PlayStateWatch;

class Remote : public QObject {
    Q_OBJECT
public:
    // Listens for OSC at once (a socket, no waiting); the MIDI port follows once the sound
    // server has answered, which the GUI thread does not wait for.
    Remote(frmStudio& window, const RemoteSettings& settings);
    // For the program: reads the settings and starts the remote once the window has been painted
    // for the first time, as the sound device is opened, so that the start-up waits for neither.
    // The window owns what it makes.
    static void startAfterFirstPaint(frmStudio& window);
    ~Remote() override;

    OscServer* osc() const { return osc_.get(); }
    MidiPort* midi() const { return midi_.get(); }

private:
    void openMidi(const RemoteSettings& settings);
    void midiOpened(std::unique_ptr<MidiPort> port);
    void tell(int button, bool playing);

    frmStudio& window_;
    PlayStateWatch* watch_ = nullptr;  // owned by the window
    std::unique_ptr<OscServer> osc_;
    std::unique_ptr<MidiPort> midi_;
};

}  // namespace selvio::remote
