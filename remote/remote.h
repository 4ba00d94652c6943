#pragma once
// Remote start: OSC and MIDI commands for a cart wall, OSC bundles held for their time, and the
// buttons' play state (and, over OSC, the playing slots' time) sent back to the controllers.
// Everything lives on the GUI thread but the MIDI port's own real-time side.

#include "remote/remote_settings.h"

#include <QObject>

#include <memory>

class QWidget;

namespace selvio::remote {

class CartWall;
class MidiPort;
class OscSchedule;
class OscServer;

class Remote : public QObject {
    Q_OBJECT
public:
    // A child of the wall, which it commands. Listens for OSC at once (a socket, no waiting); the
    // MIDI port follows once the sound server has answered, which the GUI thread does not wait
    // for.
    Remote(CartWall& wall, const RemoteSettings& settings);
    // For the program: reads the settings and starts the remote for the wall once the window has
    // been painted for the first time, as the sound device is opened, so that the start-up waits
    // for neither. The wall owns what it makes.
    static void startAfterFirstPaint(QWidget& window, CartWall& wall);
    ~Remote() override;

    OscServer* osc() const { return osc_.get(); }
    MidiPort* midi() const { return midi_.get(); }
    OscSchedule* schedule() const { return schedule_.get(); }

private:
    void openMidi(const RemoteSettings& settings);
    void midiOpened(std::unique_ptr<MidiPort> port);
    void tell(int button, bool playing);

    CartWall& wall_;
    std::unique_ptr<OscSchedule> schedule_;
    std::unique_ptr<OscServer> osc_;
    std::unique_ptr<MidiPort> midi_;
};

}  // namespace selvio::remote
