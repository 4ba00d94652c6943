// The player element: a thin GUI-thread front of one slot of the shared AudioEngine.
#include "component/audio_player.h"

#include "component/audio_engine.h"

namespace selvio {

AudioPlayer::AudioPlayer(QWidget* parent) : QWidget(parent), engine_(AudioEngine::acquire()) {
    // The engine calls back on the GUI thread, once per end of playback of this slot.
    slot_ = engine_->claimSlot([this] { emit PlayEnd(); });
}

AudioPlayer::~AudioPlayer() {
    engine_->releaseSlot(slot_);
    AudioEngine::release();
}

QString AudioPlayer::FileName() const { return engine_->fileName(slot_); }

void AudioPlayer::setFileName(const QString& name) {
    if (name.isEmpty()) {
        engine_->clear(slot_);
    } else {
        OpenFile(name);
    }
}

void AudioPlayer::setPosition(std::int32_t position) {
    // Positions other than the start are not used by the window.
    if (position != 0) return;
    engine_->rewind(slot_);
    if (engine_->playing(slot_)) emit playbackStarted();
}

void AudioPlayer::OpenFile(const QString& path) { engine_->open(slot_, path); }

void AudioPlayer::Play() {
    engine_->play(slot_);
    if (engine_->playing(slot_)) emit playbackStarted();
}

void AudioPlayer::PlayAt(std::int64_t heardNs) {
    engine_->playAt(slot_, heardNs);
    if (engine_->playing(slot_)) emit playbackStarted();
}

void AudioPlayer::Stage(const QString& path, std::int64_t heardNs) {
    engine_->stage(slot_, path, heardNs);
}

void AudioPlayer::Stop() { engine_->stop(slot_); }

void AudioPlayer::Fade(double seconds) { engine_->fade(slot_, seconds); }

std::optional<double> AudioPlayer::heardSeconds() const { return engine_->heardSeconds(slot_); }

std::optional<double> AudioPlayer::lengthSeconds() const { return engine_->lengthSeconds(slot_); }

std::int32_t AudioPlayer::State() const { return engine_->state(slot_); }

float AudioPlayer::level(int channel) const { return engine_->level(slot_, channel); }
float AudioPlayer::takePeak(int channel) { return engine_->takeHeldPeak(slot_, channel); }

void AudioPlayer::Preload(const QStringList& paths) {
    if (AudioEngine* engine = AudioEngine::instance()) engine->supply().preload(paths);
}

bool AudioPlayer::Prepare(const QString& path, QObject* context,
                          std::function<void(bool ready)> then) {
    AudioEngine* engine = AudioEngine::instance();
    if (engine == nullptr) {
        // No player exists, so nothing could play it.
        then(false);
        return true;
    }
    return engine->supply().prepare(path, context, std::move(then));
}

}  // namespace selvio
