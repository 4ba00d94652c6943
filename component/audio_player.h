#pragma once
// The file player element MMA(k): one of four player slots sharing one output device.
//
// Everything public here is called on the GUI thread only. The mixing happens on the output's
// audio thread inside AudioEngine; PlayEnd is always emitted on the GUI thread. A player has no
// buffer or device settings of its own: the engine sizes its buffers to the device's period, which
// is what decides how fast a press sounds, and one output device serves every player.

#include "component/play_state.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace selvio {

class AudioEngine;

class AudioPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int StatePlaying = play_state::Playing;
    static constexpr int StateLoaded = play_state::Loaded;
    static constexpr int StateStopped = play_state::Stopped;

    explicit AudioPlayer(QWidget* parent = nullptr);
    ~AudioPlayer() override;

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The slot index 0..3 this player owns in the shared engine.
    int slot() const { return slot_; }

    // Empty when no file is loaded; after a successful OpenFile exactly the path passed.
    QString FileName() const;
    // Writing the empty text empties the slot (silences it without a PlayEnd).
    void setFileName(const QString& name);

    // Only 0 is ever written: playback goes back to the start of the file.
    void setPosition(std::int32_t position);

    // Loads the file, decoding it by its content (any name, WAV, FLAC, Ogg Vorbis, MP3...). On
    // failure FileName differs from the path and a sound already playing in the slot plays on;
    // with no output device to be opened OpenFile fails too, so nothing seems to play. On
    // success over a busy slot the old sound fades out and its PlayEnd is emitted before
    // OpenFile returns, while FileName still names the old file.
    void OpenFile(const QString& path);
    void Play();
    // Plays so that the first frame is heard at heardNs (steady clock), or at once when that has
    // passed (a start on the second, from a schedule).
    void PlayAt(std::int64_t heardNs);
    // Readies path's sound (just read by Prepare) to be heard from heardNs on, the slot playing
    // on as it is until then; OpenFile of path and PlayAt(heardNs) at that time start it without
    // a gap. Nothing the player tells changes before that OpenFile.
    void Stage(const QString& path, std::int64_t heardNs);
    // Ends playback with a short fade; PlayEnd follows (emitted later, from the event loop).
    void Stop();
    // Brings the sound to silence over seconds; PlayEnd follows once the fade has been heard.
    // Until then the player plays: a Play or setPosition(0) restarts it at full level.
    void Fade(double seconds);
    // The seconds of the current run heard at the speakers so far, and of the whole sound.
    std::optional<double> heardSeconds() const;
    std::optional<double> lengthSeconds() const;
    // StatePlaying from Play until its end is reported; StateLoaded while a file is loaded but
    // not playing; StateStopped while the slot is empty.
    std::int32_t State() const;

    // Reads the named sounds into memory in the background, so that their first press sounds at
    // once. Called again whenever the set of button sounds may have changed; sounds that are no
    // longer named may be dropped from memory.
    static void Preload(const QStringList& paths);

    // Gets the sound of path ready without the GUI thread touching the disk, then calls
    // then(ready) on the GUI thread from the event loop (ready false when it cannot be read as a
    // sound): on a local disk within a millisecond or so; for a stalled or slow file, once it is
    // read; never if context is destroyed first. Inside then, OpenFile of path uses the sound just
    // read and touches no disk. Returns false, dropping then, while context already waits for path.
    static bool Prepare(const QString& path, QObject* context,
                        std::function<void(bool ready)> then);

    // Level of the slot's own output, 0..1 per channel, as last measured by the audio thread.
    float level(int channel) const;
    // The highest level of the slot's output since the last call, 0..1; for its level meter.
    float takePeak(int channel);

signals:
    void PlayEnd();
    // Playback began (Play, or setPosition(0) while playing): a linked level meter wakes up.
    void playbackStarted();

private:
    AudioEngine* engine_ = nullptr;  // shared by all players; lives while any player does
    int slot_ = -1;
};

}  // namespace selvio
