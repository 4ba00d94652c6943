#pragma once
// The one entry point for remote commands, whichever way they came: it runs the very handlers a
// mouse press runs, so the window shows exactly what a mouse press would show. It also follows
// the buttons' play state for the controllers that light their pads or keys by it.

#include "remote/remote_command.h"

#include <QObject>

#include <array>

namespace selvio {
class frmStudio;
}

namespace selvio::remote {

// Runs one command on the window, as the mouse would:
// - Press: a left press on the button; a user button with no sound does nothing (a remote press
//   never opens the editor, which would block the operator on air);
// - Stop: a press on the slot's stop overlay while it is shown;
// - StopAll: every shown stop overlay pressed in turn.
// Subscribe is the OSC server's own and does nothing here.
void runCommand(frmStudio& window, const Command& command);

// Whether a slot that last started button is playing it now.
bool isPlaying(const frmStudio& window, int button);

// Watches the players and tells of every change of a button's play state.
class PlayStateWatch : public QObject {
    Q_OBJECT
public:
    explicit PlayStateWatch(frmStudio& window);

    bool playing(int button) const { return playing_[static_cast<std::size_t>(button)]; }

signals:
    void changed(int button, bool playing);

private:
    void refresh();

    frmStudio& window_;
    std::array<bool, kButtons> playing_{};
};

}  // namespace selvio::remote
