#pragma once
// The level meter element MMX1(k): shows the output level of the player linked to it.
// A passive widget: it samples the player's level about 30 times a second while shown and the
// player plays, and paints; it costs nothing while its slot is silent.

#include <QColor>
#include <cstdint>
#include <QTimer>
#include <QWidget>

namespace selvio {

class AudioPlayer;

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget* parent = nullptr);

    // Level1 of the player: the meter of its own slot.
    void setPlayer(AudioPlayer* player);

    // The look settings of the meter, as 0x00BBGGRR colours.
    int BevelBorderWidth = 3;
    std::uint32_t BevelColor = 0x000000FF;  // border, space, inner and outer light and shadow
    std::uint32_t Bar1Color = 0x0000C000;
    std::uint32_t Bar2Color = 0x0000FF00;

    float shownLevel(int channel) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sample();

    AudioPlayer* player_ = nullptr;
    QTimer refresh_;
    float shown_[2] = {0.0f, 0.0f};
};

}  // namespace selvio
