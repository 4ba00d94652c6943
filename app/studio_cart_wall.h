#pragma once
// The window as the remote's cart wall: a remote command runs the very handlers a mouse press
// runs, so the window shows exactly what a mouse press would show, and the buttons' play state is
// followed for the controllers that light their pads or keys by it.

#include "remote/cart_wall.h"

#include <array>

namespace selvio {

class frmStudio;

class StudioCartWall : public remote::CartWall {
    Q_OBJECT
public:
    // A child of the window: it follows the window's players from now on.
    explicit StudioCartWall(frmStudio& window);

    // A left press on the button; a user button with no sound does nothing (a remote press never
    // opens the editor, which would block the operator on air).
    void press(int button) override;
    // A press on the slot's stop overlay while it is shown.
    void stop(int slot) override;
    // Every shown stop overlay pressed in turn.
    void stopAll() override;
    bool playing(int button) const override { return playing_[static_cast<std::size_t>(button)]; }

private:
    void refresh();

    frmStudio& window_;
    std::array<bool, remote::kButtons> playing_{};
};

}  // namespace selvio
