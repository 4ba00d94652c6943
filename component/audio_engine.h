#pragma once
// The one audio engine of the process: the player slots, the voices they start in the mixer and
// the output device that runs the mixer. It knows no widgets: players reach it by slot number and
// hear of an end of playback through a callback. The sounds it plays come from its SoundSupply,
// which reads, caches and measures them apart from the playing.
//
// Threads: everything public here runs on the GUI thread. The Mixer runs on the output's audio
// thread (see audio_output.h); the supply's workers and each SoundStream run on threads of their
// own. The GUI thread alone owns the slots, the supply and every sound the mixer plays.

#include "base/once_per_second.h"
#include "base/steady_clock.h"
#include "base/wake_up.h"
#include "component/mixer.h"
#include "component/output/audio_output.h"
#include "component/sound.h"
#include "component/sound_supply.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace selvio {

// What a device is opened by.
using OutputOpener = std::function<std::unique_ptr<AudioOutput>(const OutputRequest&)>;

// Everything the engine is told from outside, in one value: in the program from the settings file,
// in a test or the benchmark by the test itself. Each member starts empty, so a value may name
// only what it sets.
struct EngineSettings {
    // The output device (a name from listOutputs()) that a device opened is asked for; empty for
    // the default output.
    QString outputDevice{};
    // The output (a name from outputNames()) that devices are opened through; empty, or a name
    // of none, for the first that opens. SELVIO_OUTPUT in the environment comes first.
    QString outputChoice{};
    // The loudness every sound is brought to (LUFS), or nothing: then no sound is measured for
    // playing and every sound plays as it is, sample for sample.
    std::optional<double> loudnessTarget{};
    // The file the figures of the sounds measured are kept in between starts (MeasureCache), with
    // a target; empty to measure every sound afresh, as a test or the benchmark may want.
    QString measureCacheFile{};
    // Empty for the table of outputs; a test puts a fake output here.
    OutputOpener opener{};
    // The sum of the slots goes through the safety limiter (see SumLimiter); false for the raw
    // sum, clamped to full scale, for a studio whose console limits after the program.
    bool limitSum = true;
};

// What the engine holds and has done, for tests and the benchmark: one value, taken at once.
struct EngineStats {
    bool deviceOpen = false;
    QString outputKind;
    bool outputRealtime = false;
    DeviceFormat deviceFormat;  // the device's, or before one opened the one asked of it
    int periodFrames = 0;
    // The mixer's render calls (see Mixer::renderNs) and the voices it may be reading.
    std::uint64_t renderNs = 0;
    std::uint64_t renderedFrames = 0;
    std::size_t liveVoices = 0;
    struct Slot {
        // The frames of the slot's loaded sound (for a streamed one: of its head), 0 when empty.
        std::size_t loadedFrames = 0;
        bool loadedStreamed = false;
        // When the render call that held the first sound of its latest voice returned, or 0
        // (see Mixer::firstSoundNs).
        SteadyNs firstSoundNs = 0;
    };
    std::array<Slot, kMaxSlots> bySlot{};
    SupplyStats supply;

    const Slot& at(int slot) const { return bySlot.at(static_cast<std::size_t>(slot)); }
};

class AudioEngine : public QObject {
    Q_OBJECT
public:
    // Fewer voices than the event queue holds events, so a render call never finds it full.
    static constexpr std::size_t kMaxLiveVoices = kEventCapacity - kCommandCapacity;

    // The engine, made by the first holder and destroyed with the last one.
    static AudioEngine* acquire();
    static void release();
    // The engine if one exists, else null.
    static AudioEngine* instance();
    // Hands the engine its settings, before the first acquire(): the engine made then takes
    // them, and so does every engine made after. Given again while an engine lives (a test or
    // the benchmark between two rounds), that engine takes them too: its next device opens with
    // them, and the sounds it reads from then on are read for the new target.
    static void configure(EngineSettings settings);
    // The format asked of every output device, and the one sounds are measured at without one.
    static constexpr DeviceFormat kRequestedFormat{48000, 2};

    ~AudioEngine() override;

    // Claims the lowest free slot; onEnd is called (on the GUI thread) once per end of playback
    // of that slot. -1 when every slot is taken.
    int claimSlot(std::function<void()> onEnd);
    void releaseSlot(int slot);

    // Loads the file into the slot; false (and nothing changed) when it does not load or no
    // device can be opened. Over a busy slot, the old sound fades out and its end is reported
    // before the new file counts as loaded.
    bool open(int slot, const QString& path);
    void play(int slot);
    // Plays the slot so that its first frame is heard at heardNs (steady clock), as near as the
    // output's clock tells; at once when that time has passed or the output tells no time.
    void playAt(int slot, SteadyNs heardNs);
    void stop(int slot);
    // Gets the sound of path ready to be heard on the slot from heardNs on (steady clock), the
    // slot playing on as it is until then: a start on the second. The output is handed the start
    // as late as it can take it in time (stageLeadNs before), which cuts what the slot plays from
    // that time on. Nothing the slot tells (file, state, end) changes before open() of that path,
    // which takes the staged sound without the disk; play() or playAt() then go on with the run
    // already started. Open() of another path, or the slot's release, drops it.
    void stage(int slot, const QString& path, SteadyNs heardNs);
    // How long before its time a staged start is handed to the output, in nanoseconds.
    std::int64_t stageLeadNs() const;
    // Brings the slot's sound to silence over seconds; the playback ends (onEnd) once the fade
    // has been heard to its end. A restart meanwhile plays at full level again.
    void fade(int slot, double seconds);
    // Back to the start of the file; a playing slot goes on playing from there.
    void rewind(int slot);
    // Empties the slot: a sound still heard fades out; no end is reported.
    void clear(int slot);

    QString fileName(int slot) const;
    int state(int slot) const;
    bool playing(int slot) const;
    float level(int slot, int channel) const;
    // The seconds of the slot's run heard so far, and of its whole sound; none while it plays
    // nothing.
    std::optional<double> heardSeconds(int slot) const;
    std::optional<double> lengthSeconds(int slot) const;
    // GUI thread: the highest peak of the slot since the last call (see Mixer::takeHeldPeak).
    float takeHeldPeak(int slot, int channel);

    // Where the sounds come from: read ahead (preload), got ready for a press (prepare), and
    // what is ready. Open() takes its sounds from it.
    SoundSupply& supply() { return *supply_; }
    const SoundSupply& supply() const { return *supply_; }

    // The figures of the sound loaded in the slot, when it was measured.
    std::optional<Loudness> loadedLoudness(int slot) const;

    // True while a device is open.
    bool deviceOpen() const { return output_ != nullptr; }
    // Closes the device as if it had been lost (as a sound server or card going away): the
    // playing slots are told their sounds ended, and the next sound opens a device anew.
    void forceDeviceRestart() {
        deviceRestartDue_ = true;
        checkDevice();
    }

    EngineStats stats() const;

private:
    AudioEngine();

    struct Slot {
        bool claimed = false;
        std::function<void()> onEnd;
        QString fileName;
        std::shared_ptr<const Sound> sound;
        bool playing = false;
        std::uint32_t generation = 0;
        std::uint64_t pendingEnd = 0;  // ticket of an end reported later (after Stop), or 0
        std::uint64_t token = 0;       // the live voice of the run
        // When the run was started, for a heard time while the output tells none.
        SteadyNs startedNs = 0;
        // A start on the second waiting for its time (see stage()).
        struct Staged {
            QString path;
            std::shared_ptr<const Sound> sound;
            SteadyNs heardNs = 0;
            std::uint64_t ticket = 0;
            bool sent = false;  // its voice is in the mixer, in the place of the slot's own
            std::uint32_t generation = 0;
            std::uint64_t token = 0;
            float gain = 1.0f;  // its voice's loudness gain, once sent
        };
        std::optional<Staged> staged;
        // The voice of the run open() took from a staged start is playing already.
        bool voiceStarted = false;
        float gain = 1.0f;  // the run's loudness gain
        // The output frame up to which the run's peaks were held against its figures.
        std::uint64_t peaksCheckedTo = 0;
    };
    // A voice the mixer may be reading: kept alive until the mixer releases it.
    struct LiveVoice {
        std::shared_ptr<const Sound> sound;
        std::unique_ptr<SoundStream> stream;
        // The run it plays, and when it started: its stream's decoder starts only once the run
        // has lasted kStreamStartDelay (see startStreams).
        int slot = 0;
        std::uint32_t generation = 0;
        std::chrono::steady_clock::time_point started;
    };

    Slot* slotAt(int slot);
    const Slot* slotAt(int slot) const;
    bool ensureDevice();
    void closeDevice();
    void send(const MixCommand& command);
    bool startVoice(int slot, SteadyNs heardNs = 0);
    // Sends the voice of sound, at the loudness gain given, for the run generation of the slot;
    // its token, 0 when it cannot.
    std::uint64_t sendVoice(int slot, const std::shared_ptr<const Sound>& sound,
                            std::uint32_t generation, SteadyNs heardNs, float gain);
    void sendStaged(int slot, std::uint64_t ticket);
    bool openStaged(int slot);
    void dropStaged(int slot);
    void fadeVoice(int slot);
    // Ends the slot's playback now: what the slot plays fades out and onEnd is called.
    void endNow(int slot);
    void silence(Slot& s, int slot);
    void scheduleEnd(int slot);
    void endWhenHeard(int slot, std::uint64_t frame);
    void endPlayed(int slot);
    void onWake();
    std::chrono::milliseconds streamStartDelay() const;
    void startStreams();
    void handle(const MixEvent& event);
    void checkDevice();
    void updateWatch();

    // Holds the peaks heard of each run against its figures (see SoundSupply::measureAgain).
    void checkHeardPeaks();

    EngineSettings settings_;
    std::array<Slot, kMaxSlots> slots_{};
    WakeUp wake_;  // the mixer has events for the GUI thread; outlives the mixer
    std::unique_ptr<AudioOutput> output_;
    DeviceFormat format_;  // the device's, or before one opened the one asked of it
    int periodFrames_ = 0;
    std::unique_ptr<Mixer> mixer_;
    QSocketNotifier* wakeNotifier_ = nullptr;  // owned by this QObject
    QTimer deviceWatch_;
    // Set when the device must be closed and opened anew at the next check although the output
    // still reports it running: the mixer stopped taking commands, or a test asked for it.
    bool deviceRestartDue_ = false;
    std::unordered_map<std::uint64_t, LiveVoice> live_;
    // Per slot and channel, the output frame up to which its meter has been shown the peaks.
    std::array<std::array<std::uint64_t, 2>, kMaxSlots> meterFrom_{};
    QTimer streamStarts_;  // single shot: due when a live voice's stream is to start
    std::uint64_t nextToken_ = 1;
    std::uint64_t nextTicket_ = 1;

    std::unique_ptr<SoundSupply> supply_;
    OncePerSecond unmeasuredLines_;
};

}  // namespace selvio
