#pragma once
// The cart wall as the remote sees it: buttons to press, slots to stop or fade, and the buttons'
// play state and the playing slots' time to send back to the controllers. The program's window is
// one (app/), a test's stand-in another; the remote knows nothing else of either.

#include "remote/remote_command.h"

#include <QObject>

#include <cstdint>

namespace selvio::remote {

class CartWall : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Button 0..18 pressed, as the wall takes a remote press; origin says who pressed it.
    virtual void press(int button, Origin origin) = 0;
    // A press from a schedule: the button's first sample is to be heard at heardNs (steady clock,
    // the machine's CLOCK_MONOTONIC). Called ahead of that time (see kScheduleLeadMs); the wall
    // starts the sound so that it is heard then, or at once when that time has passed.
    virtual void pressAt(int button, std::int64_t heardNs) = 0;
    // Slot 0..3's sound stopped, as the wall takes a remote stop.
    virtual void stop(int slot) = 0;
    // Every slot's sound stopped.
    virtual void stopAll() = 0;
    // Slot 0..3's sound brought to silence over seconds, then stopped as its stop overlay stops
    // it; the overlay stays while the fade is heard.
    virtual void fade(int slot, double seconds) = 0;
    // Every playing slot faded over seconds.
    virtual void fadeAll(double seconds) = 0;
    // Whether a slot plays the button's sound now, as last told by playStateChanged.
    virtual bool playing(int button) const = 0;

signals:
    // A button started or stopped playing; on the GUI thread, once the wall shows it.
    void playStateChanged(int button, bool playing);
    // A playing slot's time as heard at the speakers: ten times a second while it plays, and once
    // with leftSeconds 0 at its end.
    void slotTime(int slot, int button, double heardSeconds, double leftSeconds);
};

// How long before its time a scheduled press is handed to the wall: time to read a sound that is
// not in memory yet and to place it in the output's queue.
inline constexpr int kScheduleLeadMs = 250;

// Runs one decoded command on the wall, whichever way it came. Subscribe is the OSC server's own
// and does nothing here.
void runCommand(CartWall& wall, const Command& command, Origin origin);

}  // namespace selvio::remote
