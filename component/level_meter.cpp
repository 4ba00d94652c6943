// The level meter element: two horizontal bars (left channel above, right below) inside a red
// bevel, on a logarithmic scale, with a peak mark that falls back slowly.
#include "component/level_meter.h"

#include "base/color_value.h"
#include "component/audio_player.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace selvio {

namespace {

// About 60 updates a second, one a screen refresh: the level shown is the level of the audio
// heard since the last update, so the bar moves with the sound within a refresh.
constexpr int kRefreshMs = 16;
constexpr float kFloorDb = -48.0f;    // the bar's left end
constexpr float kBarFall = 0.90f;     // per update (0.8 per 33 ms): the bar falls smoothly
constexpr float kPeakFall = 0.0075f;  // per update (0.45 a second): the peak mark sinks slowly
constexpr float kVisible = 0.002f;    // below this the meter counts as dark
constexpr int kPeakMarkWidth = 2;

// A linear peak 0..1 as a fraction of the bar on the decibel scale.
float barFraction(float peak) {
    if (peak <= 0.0f) return 0.0f;
    const float db = 20.0f * std::log10(peak);
    return std::clamp((db - kFloorDb) / -kFloorDb, 0.0f, 1.0f);
}

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &LevelMeter::sample);
}

void LevelMeter::setPlayer(AudioPlayer* player) {
    if (player_ != nullptr) disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player_ != nullptr)
        connect(player_, &AudioPlayer::playbackStarted, this, &LevelMeter::wake);
    wake();
}

float LevelMeter::shownLevel(int channel) const { return shown_[channel & 1]; }

// Starts sampling when there is something to show: the meter is visible and its player plays.
void LevelMeter::wake() {
    if (isVisible() && player_ != nullptr && player_->State() == AudioPlayer::StatePlaying)
        refresh_.start();
}

void LevelMeter::sample() {
    const bool playing = player_ != nullptr && player_->State() == AudioPlayer::StatePlaying;
    bool lit = false;
    for (int channel = 0; channel < 2; ++channel) {
        const float target = playing ? barFraction(player_->takePeak(channel)) : 0.0f;
        float& shown = shown_[channel];
        float& peak = peak_[channel];
        shown = std::max(target, shown * kBarFall);
        peak = std::max(shown, peak - kPeakFall);
        if (shown < kVisible) shown = 0.0f;
        if (peak < kVisible) peak = 0.0f;
        lit = lit || shown > 0.0f || peak > 0.0f;
    }
    // Silent and dark: stop sampling until the player plays again.
    if (!playing && !lit) refresh_.stop();
    update();
}

void LevelMeter::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int border = std::max(0, BevelBorderWidth);
    // Every part of the bevel (border, space, lights and shadows) has the same colour, so the
    // whole frame is one band of it.
    painter.fillRect(rect(), colorFromValue(BevelColor));
    const QRect inner = rect().adjusted(border, border, -border, -border);
    if (inner.isEmpty()) return;
    painter.fillRect(inner, Qt::black);
    const int half = inner.height() / 2;
    paintBar(painter, QRect(inner.left(), inner.top(), inner.width(), half), shown_[0], peak_[0]);
    paintBar(painter, QRect(inner.left(), inner.top() + half, inner.width(), inner.height() - half),
             shown_[1], peak_[1]);
}

void LevelMeter::paintBar(QPainter& painter, const QRect& area, float level, float peak) const {
    const QRect bar = area.adjusted(0, 1, 0, -1);
    if (bar.height() <= 0) return;
    const int length = static_cast<int>(std::lround(level * static_cast<float>(bar.width())));
    if (length > 0)
        painter.fillRect(QRect(bar.left(), bar.top(), length, bar.height()),
                         colorFromValue(Bar1Color));
    if (peak > 0.0f) {
        const int at = static_cast<int>(std::lround(peak * static_cast<float>(bar.width())));
        const int left = bar.left() + std::clamp(at - kPeakMarkWidth, 0,
                                                 std::max(0, bar.width() - kPeakMarkWidth));
        painter.fillRect(QRect(left, bar.top(), kPeakMarkWidth, bar.height()),
                         colorFromValue(Bar2Color));
    }
}

void LevelMeter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    wake();
}

void LevelMeter::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refresh_.stop();
    shown_[0] = shown_[1] = 0.0f;
    peak_[0] = peak_[1] = 0.0f;
}

}  // namespace selvio
