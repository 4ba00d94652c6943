#include "app/studio_cart_wall.h"

#include "app/main_window.h"
#include "base/steady_clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace selvio {

namespace {

// How far apart two commands meant for the same time may run: each waits on its own timer, which
// a loaded machine may fire tens of milliseconds late. A controller's stop that late after a
// scheduled start is taken as meant for the time before it.
constexpr std::int64_t kTogetherNs = 50'000'000;
// Ten times a second: a studio clock's countdown shows tenths.
constexpr int kTimeIntervalMs = 100;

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
    // Direct: the sound has just started and its overlay is shown, so a late stop presses it
    // before anything else runs.
    connect(&window, &frmStudio::pressSettled, this, &StudioCartWall::pressSettled);
    timedButton_.fill(-1);
    times_.setInterval(kTimeIntervalMs);
    connect(&times_, &QTimer::timeout, this, &StudioCartWall::tellTimes);
    refresh();
}

void StudioCartWall::pressAt(int button, std::int64_t heardNs) {
    if (isPlaying(window_, button)) {
        // A restart takes effect at once: it waits for its time on a timer.
        const auto wait = std::chrono::nanoseconds(heardNs - steadyNowNs());
        QTimer::singleShot(std::max(std::chrono::milliseconds(0),
                                    std::chrono::ceil<std::chrono::milliseconds>(wait)),
                           Qt::PreciseTimer, this,
                           [this, button] { press(button, remote::Origin::Scheduled); });
        return;
    }
    window_.scheduleStart(button, heardNs);
    scheduledPress_[static_cast<std::size_t>(button)] = heardNs;
    press(button, remote::Origin::Scheduled);
    // A press that read no sound (a user button with none, or one already waiting for its file)
    // leaves no start waiting for the next.
    window_.takeScheduledStart(button);
}

void StudioCartWall::fade(int slot, double seconds) {
    const Label* overlay = window_.lblStop(slot);
    if (overlay != nullptr && !overlay->isHidden() && !beginsNow(slot))
        window_.fadeSlot(static_cast<std::int16_t>(slot), seconds);
}

void StudioCartWall::fadeAll(double seconds) {
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) fade(slot, seconds);
}

void StudioCartWall::press(int button, remote::Origin origin) {
    const auto index = static_cast<std::int16_t>(button);
    if (window_.imgButton(index) == nullptr) return;
    const bool user = button >= frmStudio::kStockButtons;
    if (user && window_.userSoundPath(button - frmStudio::kStockButtons).isEmpty()) return;
    // This press comes after the stops kept so far: they no longer stop this button's sound.
    for (LateStop& late : lateStops_) late.presses.reset(static_cast<std::size_t>(button));
    std::erase_if(lateStops_, [](const LateStop& late) { return late.presses.none(); });
    window_.imgButton_MouseDown(index, kLeftMouseButton, origin);
}

// A run scheduled to begin at (or just before) now came with the stop, in one bundle for this
// time: the stop is for what played before it, not for it.
bool StudioCartWall::beginsNow(int slot) const {
    const std::int64_t begins = scheduledOn_[static_cast<std::size_t>(slot)];
    return begins != 0 && begins >= steadyNowNs() - kTogetherNs;
}

void StudioCartWall::stop(int slot) {
    const Label* overlay = window_.lblStop(slot);
    if (overlay == nullptr || (slot >= 0 && slot < frmStudio::kSlots && beginsNow(slot))) return;
    if (overlay->isHidden()) {
        stopWhenStarted(slot);
        return;
    }
    window_.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
}

void StudioCartWall::stopAll() {
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        const Label* overlay = window_.lblStop(slot);
        if (overlay != nullptr && !overlay->isHidden() && !beginsNow(slot))
            window_.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
    }
    stopWhenStarted(std::nullopt);
}

void StudioCartWall::stopWhenStarted(std::optional<int> slot) {
    LateStop late{slot, {}};
    for (int button = 0; button < remote::kButtons; ++button)
        late.presses.set(static_cast<std::size_t>(button), window_.pressPreparing(button));
    // The same stop again adds nothing: a flood of them while a sound waits on a stalled share
    // keeps one.
    if (late.presses.any() &&
        std::find(lateStops_.begin(), lateStops_.end(), late) == lateStops_.end())
        lateStops_.push_back(late);
}

void StudioCartWall::pressSettled(int button, int slot) {
    const std::int64_t scheduled =
        std::exchange(scheduledPress_[static_cast<std::size_t>(button)], 0);
    if (slot >= 0 && slot < frmStudio::kSlots)
        scheduledOn_[static_cast<std::size_t>(slot)] = scheduled;
    // A start on the second that did not start (its file unreadable) is not kept for later.
    window_.takeScheduledStart(button);
    bool stopNow = false;
    for (LateStop& late : lateStops_) {
        if (!late.presses.test(static_cast<std::size_t>(button))) continue;
        late.presses.reset(static_cast<std::size_t>(button));
        stopNow = stopNow || (slot >= 0 && (!late.slot || *late.slot == slot));
    }
    std::erase_if(lateStops_, [](const LateStop& late) { return late.presses.none(); });
    if (stopNow) window_.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
}

void StudioCartWall::refresh() {
    for (int button = 0; button < remote::kButtons; ++button) {
        const bool now = isPlaying(window_, button);
        bool& known = playing_[static_cast<std::size_t>(button)];
        if (now == known) continue;
        known = now;
        emit playStateChanged(button, now);
    }
    tellTimes();
}

void StudioCartWall::tellTimes() {
    bool any = false;
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        const Player* player = window_.MMA(slot);
        const auto button = window_.buttonOfSlot(slot);
        int& timed = timedButton_[static_cast<std::size_t>(slot)];
        double& heard = lastHeard_[static_cast<std::size_t>(slot)];
        const bool plays =
            player != nullptr && button && player->State() == AudioPlayer::StatePlaying;
        if (!plays) {
            // Its end, once: the time left is none.
            if (timed >= 0) emit slotTime(slot, timed, heard, 0.0);
            timed = -1;
            continue;
        }
        any = true;
        heard = player->heardSeconds().value_or(0.0);
        const double length = player->lengthSeconds().value_or(heard);
        timed = *button;
        emit slotTime(slot, *button, heard, std::max(0.0, length - heard));
    }
    if (any && !times_.isActive()) times_.start();
    if (!any) times_.stop();
}

}  // namespace selvio
