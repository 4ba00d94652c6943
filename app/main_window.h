#pragma once
// frmStudio: the cart wall window. Its elements hold the whole state of the program: the players'
// FileName, the tags of the players, overlays and caption labels, the frames' border colors and
// the swatches' fill colors. The program keeps no other copy.
//
// The window's handlers live beside their subsystem, and the declarations below are grouped under
// the file that defines them: press routing, start, stop, end and poll in app/playback.cpp;
// the settings file in user_button_settings.cpp and the editor in button_editor.cpp, both in the
// user buttons' folder; the About window and the links in app/about_window.cpp.
//
// Element arrays (an index outside the array looks up nullptr), and what their tags hold:
//   imgButton(0..18)    hot-spots over the buttons: 0..13 stock, 14..18 user button 0..4. No tag.
//   shPlay(0..13)       play frames around the stock buttons; border red while the button plays.
//   shUser(0..4)        user buttons' swatches; the fill color is the button's color.
//   lblYourAudio(0..4)  user buttons' caption labels; the tag holds the button's sound file path
//                       (userSoundPath), empty when it has none.
//   lblStop(0..3)       stop overlays of the slots; the tag holds the path the overlay stops
//                       (stopPath), empty while the slot is free.
//   lblPlaystate(0..3)  the slots' last polled play state, as the caption. No tag.
//   MMA(0..3)           the player slots; the tag holds the button index that last started a
//                       sound on the slot, as decimal text (buttonOfSlot), empty until then.
//   MMX1(0..3)          the slots' level meters. No tag.

#include "app/accessibility.h"
#include "app/elements.h"
#include "base/once_per_second.h"
#include "component/audio_player.h"
#include "component/level_meter.h"
#include "playlog/played_line.h"
#include "remote/remote_command.h"
#include "resources/design.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace selvio {

// The user button editor (button_editor.h of the user buttons), held here only by pointer so that
// this header needs nothing from the user buttons' folder, which builds on it.
class frmButton;

namespace playlog {
class PlayedLog;
}

using Player = Element<AudioPlayer>;
using Meter = Element<LevelMeter>;

class frmStudio : public QWidget, public HotSpotNames {
    Q_OBJECT
public:
    static constexpr int kClientWidth = design::toPixels(design::kClientWidth);
    static constexpr int kClientHeight = design::toPixels(design::kClientHeight);
    static constexpr int kButtons = design::kButtons;
    static constexpr int kStockButtons = design::kStockButtons;
    static constexpr int kUserButtons = design::kUserButtons;
    static constexpr int kSlots = design::kSlots;

    // --- app/main_window.cpp: the window, its elements, the load and close sequences ----------

    // Creates the window and all its elements at their design values, then runs the load
    // sequence. programFolder is where db/ with the stock sounds lies: the executable's folder
    // unless a test gives another.
    explicit frmStudio(QString programFolder = QString(), QWidget* parent = nullptr);
    ~frmStudio() override;

    // What a screen reader says of a hot-spot (accessibility.h): a stock button by the caption
    // painted on it, a user button by its current caption, the station's link by its name and
    // address.
    QString hotSpotName(const HotSpotWidget* spot) const override;
    QString hotSpotDescription(const HotSpotWidget* spot) const override;

    HotSpot* imgButton(int i) const;
    Shape* shPlay(int i) const;
    Shape* shUser(int n) const;
    Label* lblYourAudio(int n) const;
    Label* lblStop(int k) const;
    Label* lblPlaystate(int k) const;
    Player* MMA(int k) const;
    Meter* MMX1(int k) const;

    // Single elements.
    Picture* Image1 = nullptr;
    Label* lblVersion = nullptr;
    HotSpot* imgAbout = nullptr;
    HotSpot* imgSelviolink = nullptr;
    QTimer* Timer1 = nullptr;

    // The player slot last chosen for a new sound.
    std::int16_t CurrentPlayer = 0;

    // Typed views of the tags (see the glossary above). A lookup that fails reads as empty and
    // writes nothing.
    std::optional<int> buttonOfSlot(int k) const;
    void setButtonOfSlot(int k, int index);
    QString userSoundPath(int n) const;
    void setUserSoundPath(int n, const QString& path);
    QString stopPath(int k) const;
    void setStopPath(int k, const QString& path);

    void Form_Load();
    void Form_QueryUnload();

    // The played log the window tells its plays to; none (the default) records nothing. The log
    // outlives the window.
    void setPlayedLog(playlog::PlayedLog* log) { playedLog_ = log; }
    // What the window tells the log (nothing without one): a sound started on slot by button,
    // heard from heardNs on (steady clock; 0: now); the way a player's play is being ended (its
    // end follows); and the end of the slot's play now.
    void logPlayStarted(int slot, int button, const QString& path, remote::Origin origin,
                        std::int64_t heardNs = 0);
    void logPlayEnding(const Player* player, playlog::Ended how);
    void logPlayEnded(int slot, playlog::Ended how);
    // The caption a button shows: a stock button's painted one, a user button's label.
    QString buttonCaption(int button) const;

    const QString& programFolder() const { return programFolder_; }
    // "Version <minor>.<revision>"
    static QString versionCaption(int minor, int revision);
    // The path of stock button index's sound: db/NN.kfa in the program folder.
    QString stockSoundPath(int index) const;
    // The sounds the buttons name, for the player cache to read ahead.
    QStringList buttonSoundPaths() const;

    // --- app/playback.cpp: press routing, start, stop, end of playback, poll ------------------

    // origin: who pressed, for the played log; the mouse unless the remote says otherwise.
    void imgButton_MouseDown(std::int16_t Index, std::int16_t Button,
                             remote::Origin origin = remote::Origin::Mouse);
    void PlayFile(std::int16_t Index, remote::Origin origin = remote::Origin::Mouse);
    void lblStop_MouseDown(std::int16_t Index, std::int16_t Button);
    void MMA_PlayEnd(std::int16_t Index);
    void Timer1_Timer();
    // True while a press of the button waits for its sound to be read (PlayFile); a start on
    // the second whose sound is read and placed waits for its time, and no longer counts.
    bool pressPreparing(int button) const;
    // How long a press waits for its file at most: past it the press is given up, as a file that
    // cannot be read, and keeps no slot and no later press waiting.
    static constexpr std::chrono::milliseconds kPressReadTimeout{3000};
    // The sound of the slot's STOP overlay faded out over seconds, the overlay shown until the
    // fade is heard to its end; nothing while the overlay is hidden.
    void fadeSlot(std::int16_t Index, double seconds);
    // A press on a STOP overlay fades over seconds instead of stopping at once (0: at once).
    void setStopFadeSeconds(double seconds) { stopFadeSeconds_ = seconds; }
    // The button's next press that starts a sound starts it to be heard at heardNs (steady
    // clock): a start on the second, from a schedule. Taken by that press, which is read and
    // placed at once and waits for its time to be started and shown.
    void scheduleStart(int button, std::int64_t heardNs);
    std::int64_t takeScheduledStart(int button);

    // --- user_button_settings.cpp (user buttons): the five user buttons and the settings file ---

    void RefreshPresets();
    void SavePresets();

    // --- button_editor.cpp (user buttons): the user button editor ------------------------------

    void GetButton(std::int16_t n);
    // The editor dialog, created on first use by GetButton; nullptr until then.
    frmButton* buttonEditor() const;

    // --- app/about_window.cpp: the About window and the two links -----------------------------

    void OpenWebsite(const QString& url);
    void imgAbout_Click();
    void imgSelviolink_Click();

signals:
    // A press that waited for its sound is done: the sound started on slot, or, with slot -1, it
    // could not be read or loaded. Emitted once the window shows it.
    void pressSettled(int button, int slot);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A press whose sound is being read, or, for a start on the second, read and waiting for its
    // time. Presses are kept in the order they came.
    struct PendingPress {
        std::uint64_t arrival = 0;
        std::int16_t button = 0;
        QString path;
        remote::Origin origin = remote::Origin::Mouse;
        std::int64_t heardNs = 0;  // a start on the second; 0: at once
        // The slot it takes, fixed once a later press took its own slot first.
        std::optional<std::int16_t> slot;
        bool read = false;  // its sound is read and waits for its time
        // A later press took its slot before it was heard: it is dropped, never heard.
        bool overlaid = false;
    };

    void pressRead(std::uint64_t arrival, bool readable);
    void pressTimedOut(std::uint64_t arrival);
    void startWhenDue(std::uint64_t arrival);
    PendingPress* pendingPress(std::uint64_t arrival);
    std::int16_t placePress(std::uint64_t arrival);
    void settle(const PendingPress& press, std::int16_t slot, bool readable);
    bool startSound(const PendingPress& press, std::int16_t slot);
    void dropOverlaidWaiting();
    // True while a start on the second waits for its time on the slot.
    bool awaitsStart(int slot) const;
    Player* playerOfOverlay(std::int16_t Index);
    void createElements();
    void connectHandlers();
    void centreOnScreen();
    void recentreOnceFramed();

    QString programFolder_;
    std::array<HotSpot*, kButtons> imgButton_{};
    std::array<Shape*, kStockButtons> shPlay_{};
    std::array<Shape*, kUserButtons> shUser_{};
    std::array<Label*, kUserButtons> lblYourAudio_{};
    std::array<Label*, kSlots> lblStop_{};
    std::array<Label*, kSlots> lblPlaystate_{};
    std::array<Player*, kSlots> MMA_{};
    std::array<Meter*, kSlots> MMX1_{};
    QPointer<frmButton> editor_;
    playlog::PlayedLog* playedLog_ = nullptr;
    std::vector<PendingPress> pending_;
    std::uint64_t lastArrival_ = 0;
    // The arrival of the latest press placed on a slot: CurrentPlayer is its slot.
    std::uint64_t lastPlaced_ = 0;
    // The slot whose sound is being replaced by a load now: its end is a replacement.
    int replacing_ = -1;
    OncePerSecond timeOutLines_;
    std::array<std::int64_t, kButtons> scheduledStart_{};
    double stopFadeSeconds_ = 0.0;
    bool closed_ = false;
    bool centredWithFrame_ = false;
    bool firstPaintDone_ = false;
};

}  // namespace selvio
