#pragma once
// The window as the remote's cart wall: a remote command runs the very handlers a mouse press
// runs, so the window shows exactly what a mouse press would show, and the buttons' play state is
// followed for the controllers that light their pads or keys by it.
//
// Commands take effect in the order they came. A press's sound is read off the GUI thread, so a
// stop that comes with its press (one OSC bundle, two datagrams back to back, two MIDI notes of
// one cycle) finds no overlay to press yet; it is kept, and stops that press's sound the moment
// it starts, on the slot it named (any slot for a stop of all).

#include "remote/cart_wall.h"

#include <QTimer>

#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace selvio {

class frmStudio;

class StudioCartWall : public remote::CartWall {
    Q_OBJECT
public:
    // A child of the window: it follows the window's players from now on.
    explicit StudioCartWall(frmStudio& window);

    // A left press on the button; a user button with no sound does nothing (a remote press never
    // opens the editor, which would block the operator on air).
    void press(int button, remote::Origin origin) override;
    // Pressed now, its sound read now and heard from heardNs on, and shown then (its overlay,
    // frame, state and play state), what its slot played heard and shown until then; a button
    // whose sound plays is restarted when that time comes (to the millisecond of the event
    // loop's timer).
    void pressAt(int button, std::int64_t heardNs) override;
    // A press on the slot's stop overlay while it is shown; else, while presses wait for their
    // sounds, the stop of whichever of them starts on the slot.
    void stop(int slot) override;
    // Every shown stop overlay pressed in turn, and the presses waiting for their sounds stopped
    // as they start.
    void stopAll() override;
    // The slot's overlay sound faded out; nothing while its overlay is hidden.
    void fade(int slot, double seconds) override;
    void fadeAll(double seconds) override;
    bool playing(int button) const override { return playing_[static_cast<std::size_t>(button)]; }

private:
    // A stop that came while the presses of some buttons waited for their sounds.
    struct LateStop {
        std::optional<int> slot;  // none: every slot
        std::bitset<remote::kButtons> presses;

        friend bool operator==(const LateStop&, const LateStop&) = default;
    };

    bool beginsNow(int slot) const;
    void refresh();
    // Tells slotTime for every slot that plays, and once more for one that just ended.
    void tellTimes();
    void stopWhenStarted(std::optional<int> slot);
    void pressSettled(int button, int slot);

    frmStudio& window_;
    std::array<bool, remote::kButtons> playing_{};
    std::vector<LateStop> lateStops_;
    // Per button, the time a scheduled press waiting for its sound is to be heard; per slot, the
    // time the scheduled run on it begins (0: none, or not scheduled).
    std::array<std::int64_t, remote::kButtons> scheduledPress_{};
    std::array<std::int64_t, remote::kSlots> scheduledOn_{};
    QTimer times_;  // ten times a second while a slot plays
    // Per slot, the button whose time was told last and the seconds heard then; -1: none.
    std::array<int, remote::kSlots> timedButton_{};
    std::array<double, remote::kSlots> lastHeard_{};
};

}  // namespace selvio
