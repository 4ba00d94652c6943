/*
 * Runs remote commands on the studio window by calling the handlers a left mouse press calls,
 * after checking that the target button or stop overlay exists and can be used. PlayStateWatch
 * keeps one playing flag per button. It recomputes the flags from the slot players after each
 * start or end of playback and emits changed only for flags that moved.
 */
#include "remote/remote_control.h"

#include "app/main_window.h"

namespace selvio::remote {

namespace {

// A slot with no stop label counts as not shown, just like a hidden one.
bool overlayShown(const frmStudio& window, int slot) {
    const Label* overlay = window.lblStop(slot);
    return overlay != nullptr && !overlay->isHidden();
}

void press(frmStudio& window, int button) {
    const auto index = static_cast<std::int16_t>(button);
    if (window.imgButton(index) == nullptr) return;
    // Buttons from kStockButtons up are user buttons: button kStockButtons is user sound 0.
    const bool user = button >= frmStudio::kStockButtons;
    // An empty path means the user button has no sound, so the handler is never reached.
    if (user && window.userSoundPath(button - frmStudio::kStockButtons).isEmpty()) return;
    window.imgButton_MouseDown(index, kLeftMouseButton);
}

void stop(frmStudio& window, int slot) {
    if (!overlayShown(window, slot)) return;
    window.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
}

}  // namespace

void runCommand(frmStudio& window, const Command& command) {
    switch (command.action) {
    case Action::Press: press(window, command.index); break;
    case Action::Stop: stop(window, command.index); break;
    case Action::StopAll:
        for (int slot = 0; slot < frmStudio::kSlots; ++slot) stop(window, slot);
        break;
    case Action::Subscribe: break;
    }
}

// Several slots may hold the same button, and one of them playing is enough; a slot whose player
// is null is skipped.
bool isPlaying(const frmStudio& window, int button) {
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        const Player* player = window.MMA(slot);
        if (player != nullptr && window.buttonOfSlot(slot) == button &&
            player->State() == AudioPlayer::StatePlaying)
            return true;
    }
    return false;
}

PlayStateWatch::PlayStateWatch(frmStudio& window) : QObject(&window), window_(window) {
    // Queued, so that the window's own handlers (the slot's tag, the end of playback) have run
    // before the state is read.
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        Player* player = window.MMA(slot);
        if (player == nullptr) continue;
        connect(player, &AudioPlayer::playbackStarted, this, &PlayStateWatch::refresh,
                Qt::QueuedConnection);
        connect(player, &AudioPlayer::PlayEnd, this, &PlayStateWatch::refresh,
                Qt::QueuedConnection);
    }
    // No receiver can be connected before the constructor returns, so any changed signals from
    // this call only set the starting flags.
    refresh();
}

void PlayStateWatch::refresh() {
    for (int button = 0; button < kButtons; ++button) {
        const bool now = isPlaying(window_, button);
        // known refers into playing_, so the assignment below stores the new state; an unchanged
        // button emits nothing, and a repeated refresh stays silent.
        bool& known = playing_[static_cast<std::size_t>(button)];
        if (now == known) continue;
        known = now;
        emit changed(button, now);
    }
}

}  // namespace selvio::remote
