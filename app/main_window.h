#pragma once
// frmStudio: the cart wall window. Its elements hold the whole state of the program: the players'
// FileName, the tags of the players, overlays and caption labels, the frames' border colours and
// the swatches' fill colours. The handlers that act on them live beside their subsystem
// (playback/, userbuttons/, app/about_window.cpp).

#include "app/elements.h"
#include "component/audio_player.h"
#include "component/level_meter.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

namespace selvio {

// The user button editor (userbuttons/button_editor.h), held here only by pointer so that this
// header needs nothing from userbuttons/, which builds on it.
class frmButton;

using Player = Element<AudioPlayer>;
using Meter = Element<LevelMeter>;

class frmStudio : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 830;
    static constexpr int kClientHeight = 453;
    static constexpr int kButtons = 19;
    static constexpr int kStockButtons = 14;
    static constexpr int kUserButtons = 5;
    static constexpr int kSlots = 4;

    // Creates the window and all its elements at their design values, then runs the load
    // sequence. programFolder is where db/ with the stock sounds lies: the executable's folder
    // unless a test gives another.
    explicit frmStudio(QString programFolder = QString(), QWidget* parent = nullptr);
    ~frmStudio() override;

    // Element arrays. A lookup of an index the array does not hold fails: nullptr.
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

    const QString& programFolder() const { return programFolder_; }

    // Public methods.
    void PlayFile(std::int16_t Index);
    void RefreshPresets();
    void SavePresets();
    void GetButton(std::int16_t n);
    void OpenWebsite(const QString& url);

    // Handlers.
    void Form_Load();
    void Form_QueryUnload();
    void imgButton_MouseDown(std::int16_t Index, std::int16_t Button);
    void lblStop_MouseDown(std::int16_t Index, std::int16_t Button);
    void MMA_PlayEnd(std::int16_t Index);
    void Timer1_Timer();
    void imgAbout_Click();
    void imgSelviolink_Click();

    // The editor dialog, created on first use by GetButton; nullptr until then.
    frmButton* buttonEditor() const;

    // "Version <minor>.<revision>"
    static QString versionCaption(int minor, int revision);

    // The sounds the buttons name, for the player cache to read ahead.
    QStringList buttonSoundPaths() const;
    QString stockSoundPath(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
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
    bool closed_ = false;
    bool centredWithFrame_ = false;

    friend class frmButton;
};

}  // namespace selvio
