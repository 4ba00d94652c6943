// Press routing, the start of a sound, the stop press, the end of playback and the play-state poll.
// Every step that can fail (an element lookup, a number conversion) is checked where it stands and
// the handler goes on with the next step, as the operator expects nothing to be shown or logged.

#include "app/main_window.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace selvio {

namespace {

constexpr std::int32_t kRed = 0x000000FF;
constexpr std::int32_t kBlack = 0;
// The meter lies along the bottom of the button: its top is this far above the button's bottom.
constexpr float kMeterRise = 100.0f;

// The slot for a sound: the first free slot; with none free the one chosen last. Presses that came
// together (a chord, a burst, two fast clicks) are read in parallel and their reads finish in any
// order, so a sound whose press came after `earlier` presses still being read leaves the first
// free slots to them, one each, when enough are free: the presses take slots in the order they
// came, and none waits for another's read. With fewer free, it takes the first free.
void chooseSlot(frmStudio& w, int earlier) {
    int firstFree = -1;
    int passed = 0;
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        if (!w.MMA(slot)->FileName().isEmpty()) continue;
        if (firstFree < 0) firstFree = slot;
        if (passed++ == earlier) {
            w.CurrentPlayer = static_cast<std::int16_t>(slot);
            return;
        }
    }
    if (firstFree >= 0) w.CurrentPlayer = static_cast<std::int16_t>(firstFree);
}

// The start of a sound once its file was read: the slot, the load, the start, the tag, the overlay
// and the meter. A file that could not be read ends it after the slot choice, as a failed load.
// True when the sound started.
bool startSound(frmStudio& w, std::int16_t Index, const QString& path, bool readable, int earlier,
                remote::Origin origin) {
    chooseSlot(w, earlier);
    if (!readable) return false;

    // Load (the sound is in memory: no disk), and go on only when the player took the file. Sound
    // starts before the slot is tied to its button and before the overlay and meter appear.
    if (Player* player = w.MMA(w.CurrentPlayer)) {
        // A sound still on the slot is cut by this one (its end comes inside OpenFile).
        w.logPlayEnded(w.CurrentPlayer, playlog::Ended::Replaced);
        player->OpenFile(path);
        if (player->FileName() != path) return false;
        const std::int64_t heardNs = w.takeScheduledStart(Index);
        if (heardNs != 0)
            player->PlayAt(heardNs);
        else
            player->Play();
        w.setButtonOfSlot(w.CurrentPlayer, Index);
        if (player->State() == AudioPlayer::StatePlaying)
            w.logPlayStarted(w.CurrentPlayer, Index, path, origin, heardNs);
    }
    const HotSpot* button = w.imgButton(Index);
    if (Label* stop = w.lblStop(w.CurrentPlayer)) {
        if (button != nullptr) stop->Move(button->Left(), button->Top());
        w.setStopPath(w.CurrentPlayer, path);
        stop->show();
    }
    if (Meter* meter = w.MMX1(w.CurrentPlayer)) {
        if (button != nullptr)
            meter->Move(button->Left(), button->Top() + button->Height() - kMeterRise,
                        button->Width());
        meter->show();
    }
    return true;
}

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

    // A slot that holds this very file goes back to its start; nothing else changes.
    for (int slot = 0; slot < kSlots; ++slot) {
        Player* player = MMA(slot);
        if (player->FileName() == path) {
            player->setPosition(0);
            // Heard again from its start: a play of its own.
            if (player->State() == AudioPlayer::StatePlaying)
                logPlayStarted(slot, Index, path, origin);
            return;
        }
    }

    // The file is checked and read off this thread, so a stalled share or a slow stick never
    // freezes the window. On a local disk the sound is ready a millisecond or so after the press
    // and starts then; otherwise it starts as soon as the file is read. A press
    // repeated meanwhile is ignored (the sound starts once); a file that cannot be read changes
    // nothing visible, like a failed load; if the window has closed by then, nothing plays.
    // Whoever must know when the press is done (a remote stop that came meanwhile) is told. Each
    // press is numbered as it comes, so that presses read in parallel take slots in that order.
    std::uint64_t& arrival = pressArrival_[static_cast<std::size_t>(Index)];
    const std::uint64_t already = std::exchange(arrival, ++lastArrival_);
    const bool accepted = AudioPlayer::Prepare(
        path, this, [this, Index, path, origin, came = arrival](bool readable) {
            pressArrival_[static_cast<std::size_t>(Index)] = 0;
            if (closed_) return;
            const auto earlier =
                std::count_if(pressArrival_.begin(), pressArrival_.end(),
                              [came](std::uint64_t other) { return other != 0 && other < came; });
            const bool started =
                startSound(*this, Index, path, readable, static_cast<int>(earlier), origin);
            emit pressSettled(Index, started ? CurrentPlayer : -1);
        });
    // Ignored: another button of the same sound waits for it, or this one already did.
    if (!accepted) arrival = already;
}

bool frmStudio::pressPreparing(int button) const {
    return button >= 0 && button < kButtons && pressArrival_[static_cast<std::size_t>(button)] != 0;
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
    logPlayEnded(Index, playlog::Ended::End);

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
