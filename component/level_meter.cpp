#include "component/level_meter.h"

#include "component/audio_player.h"

#include <QPainter>

namespace selvio {

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    refresh_.setInterval(33);
    connect(&refresh_, &QTimer::timeout, this, &LevelMeter::sample);
}
void LevelMeter::setPlayer(AudioPlayer* player) { player_ = player; }
float LevelMeter::shownLevel(int channel) const { return shown_[channel & 1]; }
void LevelMeter::sample() {}
void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}
void LevelMeter::showEvent(QShowEvent*) { refresh_.start(); }
void LevelMeter::hideEvent(QHideEvent*) { refresh_.stop(); }

}  // namespace selvio
