// Placeholder player until the engine lands: loads any non-empty file and "plays" silently.
#include "component/audio_player.h"

#include <QFileInfo>
#include <QTimer>

namespace selvio {

namespace {
bool g_playing[4] = {};
QString g_files[4];
int g_next = 0;
}  // namespace

AudioPlayer::AudioPlayer(QWidget* parent) : QWidget(parent), slot_(g_next++ % 4) {}
AudioPlayer::~AudioPlayer() = default;

QString AudioPlayer::FileName() const { return g_files[slot_]; }
void AudioPlayer::setFileName(const QString& name) {
    if (name.isEmpty()) g_playing[slot_] = false;
    g_files[slot_] = name;
}
void AudioPlayer::setPosition(std::int32_t) {}
void AudioPlayer::OpenFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile() && info.size() > 0) {
        if (g_playing[slot_]) emit PlayEnd();
        g_files[slot_] = path;
    }
}
void AudioPlayer::Play() { g_playing[slot_] = !g_files[slot_].isEmpty(); }
void AudioPlayer::Stop() {
    if (!g_playing[slot_]) return;
    g_playing[slot_] = false;
    QTimer::singleShot(0, this, [this] { emit PlayEnd(); });
}
std::int32_t AudioPlayer::State() const { return g_playing[slot_] ? StatePlaying : StateStopped; }
float AudioPlayer::level(int) const { return 0.0f; }
void AudioPlayer::Preload(const QStringList&) {}

}  // namespace selvio
