// Press routing, the start of a sound, the stop press, the end of playback and the play-state poll.
// Every step that can fail (an element lookup, a number conversion) is checked where it stands and
// the handler goes on with the next step, as the operator expects nothing to be shown or logged.

#include "app/main_window.h"
#include "base/error_line.h"
#include "base/steady_clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace selvio {

namespace {

constexpr std::int32_t kRed = 0x000000FF;
constexpr std::int32_t kBlack = 0;
// The meter lies along the bottom of the button: its top is this far above the button's bottom.
constexpr float kMeterRise = 100.0f;

}  // namespace

void frmStudio::imgButton_MouseDown(std::int16_t Index, std::int16_t Button,
                                    remote::Origin origin) {
    const bool isStock = Index < kStockButtons;
    const auto n = static_cast<std::int16_t>(Index - kStockButtons);
    if (Button == kLeftMouseButton) {
        if (isStock) {
            PlayFile(Index, origin);
            return;
        }
        // A sound path that cannot be read counts as empty: the editor opens.
        if (userSoundPath(n).isEmpty())
            GetButton(n);
        else
            PlayFile(Index, origin);
        return;
    }
    if (!isStock) GetButton(n);
}

void frmStudio::PlayFile(std::int16_t Index, remote::Origin origin) {
    // A stock button plays its file from the stock sound folder, a user button the file it names.
    const QString path =
        Index < kStockButtons ? stockSoundPath(Index) : userSoundPath(Index - kStockButtons);

    // A slot that holds this very file goes back to its start; nothing else changes. A slot
    // that a start on the second has been placed on holds it no more: that start comes first.
    for (int slot = 0; slot < kSlots; ++slot) {
        Player* player = MMA(slot);
        if (player->FileName() == path && !awaitsStart(slot)) {
            player->setPosition(0);
            // Heard again from its start: a play of its own.
            if (player->State() == AudioPlayer::StatePlaying)
                logPlayStarted(slot, Index, path, origin);
            return;
        }
    }

    // The file is checked and read off this thread, so a stalled share or a slow stick never
    // freezes the window. On a local disk the sound is ready a millisecond or so after the press
    // and starts then; otherwise it starts as soon as the file is read, unless that takes longer
    // than kPressReadTimeout. A press repeated meanwhile is ignored (the sound starts once); a
    // file that cannot be read changes nothing visible, like a failed load; if the window has
    // closed by then, nothing plays. Whoever must know when the press is done (a remote stop
    // that came meanwhile) is told. Presses read in parallel take effect in the order they came
    // (see placePress).
    const std::uint64_t arrival = ++lastArrival_;
    PendingPress press;
    press.arrival = arrival;
    press.button = Index;
    press.path = path;
    press.origin = origin;
    press.heardNs = takeScheduledStart(Index);
    pending_.push_back(std::move(press));
    const bool accepted = AudioPlayer::Prepare(
        path, this, [this, arrival](bool readable) { pressRead(arrival, readable); });
    // Ignored: another button of the same sound waits for it, or this one already did.
    if (!accepted) {
        std::erase_if(pending_, [arrival](const PendingPress& p) { return p.arrival == arrival; });
        return;
    }
    QTimer::singleShot(kPressReadTimeout, Qt::PreciseTimer, this,
                       [this, arrival] { pressTimedOut(arrival); });
}

frmStudio::PendingPress* frmStudio::pendingPress(std::uint64_t arrival) {
    const auto found =
        std::find_if(pending_.begin(), pending_.end(),
                     [arrival](const PendingPress& p) { return p.arrival == arrival; });
    return found != pending_.end() ? &*found : nullptr;
}

bool frmStudio::awaitsStart(int slot) const {
    return std::any_of(pending_.begin(), pending_.end(), [slot](const PendingPress& p) {
        return p.read && !p.overlaid && p.slot == slot;
    });
}

// The slot a press takes once its sound is read: the one the presses that came before it,
// and are still being read, leave it when each of them is taken to take its slot first, in the
// order they came (a free slot each while any is free, else CurrentPlayer). Those that get their
// slot here keep it. So a chord whose files are read in any order ends as if its presses had
// run one after the other, and none waits for another's read: a later press that lands on an
// earlier one's slot lays over it before it is heard, and that one is dropped.
std::int16_t frmStudio::placePress(std::uint64_t arrival) {
    PendingPress* press = pendingPress(arrival);
    if (press->slot) return *press->slot;
    std::array<bool, kSlots> free{};
    for (int slot = 0; slot < kSlots; ++slot) free[slot] = MMA(slot)->FileName().isEmpty();
    for (const PendingPress& other : pending_) {
        if (other.slot && !other.overlaid) free[static_cast<std::size_t>(*other.slot)] = false;
    }
    std::int16_t current = CurrentPlayer;
    const auto take = [&free, &current] {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (std::exchange(free[static_cast<std::size_t>(slot)], false)) {
                current = static_cast<std::int16_t>(slot);
                return current;
            }
        }
        return current;
    };
    for (PendingPress& earlier : pending_) {
        if (earlier.arrival == arrival) break;
        if (!earlier.slot) earlier.slot = take();
    }
    return take();
}

void frmStudio::pressRead(std::uint64_t arrival, bool readable) {
    PendingPress* press = pendingPress(arrival);
    // Given up on meanwhile.
    if (press == nullptr) return;
    if (closed_ || press->overlaid) {
        const PendingPress dropped = *press;
        std::erase_if(pending_, [arrival](const PendingPress& p) { return p.arrival == arrival; });
        emit pressSettled(dropped.button, -1);
        return;
    }
    const std::int16_t slot = placePress(arrival);
    press->slot = slot;
    // The presses that came before it and were to take the same slot are laid over by it.
    for (PendingPress& earlier : pending_) {
        if (earlier.arrival < arrival && earlier.slot == slot) earlier.overlaid = true;
    }
    if (arrival > lastPlaced_) {
        lastPlaced_ = arrival;
        CurrentPlayer = slot;
    }
    dropOverlaidWaiting();
    press = pendingPress(arrival);
    if (readable && press->heardNs != 0 && steadyNowNs() < press->heardNs) {
        // A start on the second: shown when it is heard, the sound it replaces heard until then.
        press->read = true;
        if (Player* player = MMA(slot)) player->Stage(press->path, press->heardNs);
        const auto wait = std::chrono::nanoseconds(press->heardNs - steadyNowNs());
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(wait), Qt::PreciseTimer,
                           this, [this, arrival] { startWhenDue(arrival); });
        return;
    }
    const PendingPress settled = *press;
    std::erase_if(pending_, [arrival](const PendingPress& p) { return p.arrival == arrival; });
    settle(settled, slot, readable);
}

// A start on the second placed on a slot that a later press took meanwhile: never heard.
void frmStudio::dropOverlaidWaiting() {
    std::vector<std::int16_t> dropped;
    std::erase_if(pending_, [&dropped](const PendingPress& p) {
        if (!p.read || !p.overlaid) return false;
        dropped.push_back(p.button);
        return true;
    });
    for (const std::int16_t button : dropped) emit pressSettled(button, -1);
}

void frmStudio::startWhenDue(std::uint64_t arrival) {
    const PendingPress* press = pendingPress(arrival);
    if (press == nullptr) return;
    const PendingPress due = *press;
    std::erase_if(pending_, [arrival](const PendingPress& p) { return p.arrival == arrival; });
    if (closed_ || due.overlaid || !due.slot) {
        emit pressSettled(due.button, -1);
        return;
    }
    settle(due, *due.slot, true);
    // Its state and frame are polled now, not at the next tick: shown as the sound is heard.
    Timer1_Timer();
}

void frmStudio::pressTimedOut(std::uint64_t arrival) {
    const PendingPress* press = pendingPress(arrival);
    if (press == nullptr || press->read) return;
    const PendingPress late = *press;
    std::erase_if(pending_, [arrival](const PendingPress& p) { return p.arrival == arrival; });
    if (timeOutLines_.allow())
        errorLine("%s: not read within %lld s; the press is dropped", qPrintable(late.path),
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::seconds>(kPressReadTimeout).count()));
    emit pressSettled(late.button, -1);
}

// The start of a sound once its file was read and its slot chosen: the load, the start, the tag,
// the overlay and the meter. A file that could not be read ends it here, as a failed load.
void frmStudio::settle(const PendingPress& press, std::int16_t slot, bool readable) {
    const bool started = readable && startSound(press, slot);
    emit pressSettled(press.button, started ? slot : -1);
}

bool frmStudio::startSound(const PendingPress& press, std::int16_t slot) {
    const std::int16_t Index = press.button;
    // Load (the sound is in memory: no disk), and go on only when the player took the file. Sound
    // starts before the slot is tied to its button and before the overlay and meter appear.
    if (Player* player = MMA(slot)) {
        // A sound still on the slot is cut by this one: its end comes inside OpenFile, and only
        // when the new file did load.
        replacing_ = slot;
        player->OpenFile(press.path);
        replacing_ = -1;
        if (player->FileName() != press.path) return false;
        if (press.heardNs != 0)
            player->PlayAt(press.heardNs);
        else
            player->Play();
        setButtonOfSlot(slot, Index);
        if (player->State() == AudioPlayer::StatePlaying)
            logPlayStarted(slot, Index, press.path, press.origin, press.heardNs);
    }
    const HotSpot* button = imgButton(Index);
    if (Label* stop = lblStop(slot)) {
        if (button != nullptr) stop->Move(button->Left(), button->Top());
        setStopPath(slot, press.path);
        stop->show();
    }
    if (Meter* meter = MMX1(slot)) {
        if (button != nullptr)
            meter->Move(button->Left(), button->Top() + button->Height() - kMeterRise,
                        button->Width());
        meter->show();
    }
    return true;
}

bool frmStudio::pressPreparing(int button) const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [button](const PendingPress& p) { return p.button == button && !p.read; });
}

void frmStudio::lblStop_MouseDown(std::int16_t Index, std::int16_t /*Button*/) {
    Player* player = playerOfOverlay(Index);
    if (player == nullptr) return;
    logPlayEnding(player, playlog::Ended::Stop);
    if (stopFadeSeconds_ > 0.0)
        player->Fade(stopFadeSeconds_);
    else
        player->Stop();
}

void frmStudio::fadeSlot(std::int16_t Index, double seconds) {
    if (Player* player = playerOfOverlay(Index)) {
        logPlayEnding(player, playlog::Ended::Fade);
        player->Fade(seconds);
    }
}

// The player that plays the file of the slot's STOP overlay, if any does.
Player* frmStudio::playerOfOverlay(std::int16_t Index) {
    if (lblStop(Index) == nullptr) return nullptr;
    const QString path = stopPath(Index);
    for (int slot = 0; slot < kSlots; ++slot) {
        Player* player = MMA(slot);
        if (player->FileName() == path) return player;
    }
    return nullptr;
}

void frmStudio::scheduleStart(int button, std::int64_t heardNs) {
    if (button >= 0 && button < kButtons)
        scheduledStart_[static_cast<std::size_t>(button)] = heardNs;
}

std::int64_t frmStudio::takeScheduledStart(int button) {
    if (button < 0 || button >= kButtons) return 0;
    return std::exchange(scheduledStart_[static_cast<std::size_t>(button)], 0);
}

void frmStudio::MMA_PlayEnd(std::int16_t Index) {
    Player* player = MMA(Index);
    // A slot that has never started a sound has an empty tag and nothing to clear.
    if (player == nullptr || player->tag().isEmpty()) return;
    // An end inside the load of another sound on the slot: that sound replaced it.
    logPlayEnded(Index, replacing_ == Index ? playlog::Ended::Replaced : playlog::Ended::End);

    // A user button has no frame: that step has nothing to do and the rest still runs.
    if (const auto button = buttonOfSlot(Index)) {
        if (Shape* frame = shPlay(*button)) frame->setBorderColor(kBlack);
    }
    player->setFileName(QString());
    MMX1(Index)->hide();
    lblStop(Index)->hide();
    setStopPath(Index, QString());
}

void frmStudio::Timer1_Timer() {
    for (int slot = 0; slot < kSlots; ++slot) {
        const Player* player = MMA(slot);
        lblPlaystate(slot)->setCaption(QString::number(player->State()));
        if (player->State() != AudioPlayer::StatePlaying) continue;
        // Slots that never started a sound have no number in their tag.
        const auto button = buttonOfSlot(slot);
        if (!button) continue;
        Shape* frame = shPlay(*button);
        // Only a frame that is not red yet is written, so a playing button is not repainted
        // on every tick.
        if (frame == nullptr || frame->borderColor() == kRed) continue;
        frame->setBorderColor(kRed);
    }
}

}  // namespace selvio
