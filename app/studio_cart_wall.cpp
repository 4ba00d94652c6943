#include "app/studio_cart_wall.h"

#include "app/main_window.h"

namespace selvio {

namespace {

// Whether a slot that last started button is playing it now.
bool isPlaying(const frmStudio& window, int button) {
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        const Player* player = window.MMA(slot);
        if (player != nullptr && window.buttonOfSlot(slot) == button &&
            player->State() == AudioPlayer::StatePlaying)
            return true;
    }
    return false;
}

}  // namespace

StudioCartWall::StudioCartWall(frmStudio& window) : remote::CartWall(&window), window_(window) {
    // Queued, so that the window's own handlers (the slot's tag, the end of playback) have run
    // before the state is read.
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        Player* player = window.MMA(slot);
        if (player == nullptr) continue;
        connect(player, &AudioPlayer::playbackStarted, this, &StudioCartWall::refresh,
                Qt::QueuedConnection);
        connect(player, &AudioPlayer::PlayEnd, this, &StudioCartWall::refresh,
                Qt::QueuedConnection);
    }
    refresh();
}

void StudioCartWall::press(int button) {
    const auto index = static_cast<std::int16_t>(button);
    if (window_.imgButton(index) == nullptr) return;
    const bool user = button >= frmStudio::kStockButtons;
    if (user && window_.userSoundPath(button - frmStudio::kStockButtons).isEmpty()) return;
    window_.imgButton_MouseDown(index, kLeftMouseButton);
}

void StudioCartWall::stop(int slot) {
    const Label* overlay = window_.lblStop(slot);
    if (overlay == nullptr || overlay->isHidden()) return;
    window_.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
}

void StudioCartWall::stopAll() {
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) stop(slot);
}

void StudioCartWall::refresh() {
    for (int button = 0; button < remote::kButtons; ++button) {
        const bool now = isPlaying(window_, button);
        bool& known = playing_[static_cast<std::size_t>(button)];
        if (now == known) continue;
        known = now;
        emit playStateChanged(button, now);
    }
}

}  // namespace selvio
