#pragma once
// The level meter element MMX1(k): shows the output level of the player linked to it.
// A passive widget: it samples the player's level about 30 times a second while shown and the
// player plays, and paints; it costs nothing while its slot is silent.

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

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

    // The level shown now for a channel (0 left, 1 right), 0..1 of the bar's length.
    float shownLevel(int channel) const;
    // True while the meter samples its player (only while shown and its player plays).
    bool sampling() const { return refresh_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void wake();
    void sample();
    void paintBar(QPainter& painter, const QRect& area, float level, float peak) const;

    QPointer<AudioPlayer> player_;
    QTimer refresh_;
    float shown_[2] = {0.0f, 0.0f};
    float peak_[2] = {0.0f, 0.0f};
};

}  // namespace selvio
