#pragma once
// The cart wall as the remote sees it: buttons to press, slots to stop, and the buttons' play
// state to send back to the controllers. The program's window is one (app/), a test's stand-in
// another; the remote knows nothing else of either. What a controller may ask later (a fade, the
// time left of a slot) is one more call or signal here, each wall deciding how it shows it.

#include "remote/remote_command.h"

#include <QObject>

namespace selvio::remote {

class CartWall : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Button 0..18 pressed, as the wall takes a remote press.
    virtual void press(int button) = 0;
    // Slot 0..3's sound stopped, as the wall takes a remote stop.
    virtual void stop(int slot) = 0;
    // Every slot's sound stopped.
    virtual void stopAll() = 0;
    // Whether a slot plays the button's sound now, as last told by playStateChanged.
    virtual bool playing(int button) const = 0;

signals:
    // A button started or stopped playing; on the GUI thread, once the wall shows it.
    void playStateChanged(int button, bool playing);
};

// Runs one decoded command on the wall, whichever way it came. Subscribe is the OSC server's own
// and does nothing here.
void runCommand(CartWall& wall, const Command& command);

}  // namespace selvio::remote
