#pragma once
// The part of the engine that runs on the output's audio thread: the voices of every slot, mixed
// into the device's buffer. It never blocks, locks, allocates, logs or touches a file: it learns
// what to play from a command queue filled by the GUI thread, and answers through an event queue
// and a wake-up descriptor. Everything it reads from a sound stays alive until it has said, through
// an event, that it no longer uses it.

#include "base/seq_lock.h"
#include "base/spsc_queue.h"
#include "base/wake_up.h"
#include "component/heard_clock.h"
#include "component/heard_levels.h"
#include "component/output/audio_source.h"
#include "component/sound.h"
#include "component/sum_limiter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace selvio {

inline constexpr int kMaxSlots = 16;

// GUI thread → audio thread.
struct MixCommand {
    enum class Kind : std::uint8_t { Start, Fade };
    Kind kind = Kind::Start;
    int slot = 0;
    std::uint32_t generation = 0;  // Start: the playback this voice belongs to
    std::uint64_t token = 0;       // Start: names the voice in the events about it
    const float* samples = nullptr;
    // Start: the frames of samples. Fade: the length of the fade, or 0 for the short fade of a
    // stop or a restart.
    std::size_t frames = 0;
    SoundStream* stream = nullptr;  // Start: the rest of a streamed sound, else null
    float gain = 1.0f;              // Start: the voice's loudness gain, fixed for its whole play
    // Start: the output frame (see HeardClock) the voice's first frame is to be heard at; 0, or
    // a frame already past, for at once.
    std::uint64_t startFrame = 0;
    // Fade: the faded voice's end is its run's end, reported as Ended (an operator's fade ends
    // the slot's playback once it is heard, as a sound that played to its end does).
    bool endsRun = false;
};

// Audio thread → GUI thread. Every started voice yields exactly one event: Ended when it played
// to its end as the slot's live voice, Released when it was faded out or cut.
struct MixEvent {
    enum class Kind : std::uint8_t { Ended, Released };
    Kind kind = Kind::Released;
    int slot = 0;
    std::uint32_t generation = 0;
    std::uint64_t token = 0;
    // Ended: the number of the output frame just after the voice's last one (see HeardClock), so
    // that its end is told when it is heard.
    std::uint64_t frame = 0;
};

// Capacity for every voice that can be alive at once, so a render call never finds the event
// queue full: the engine keeps fewer voices than this alive (see AudioEngine::kMaxLiveVoices).
inline constexpr std::size_t kEventCapacity = 1024;
inline constexpr std::size_t kCommandCapacity = 256;

class Mixer : public AudioSource {
public:
    // GUI thread, before the device runs. maxFrames: the most frames one render call mixes at a
    // time (longer buffers are mixed in pieces). wake: signalled after events were queued; it
    // outlives the mixer. limitSum: the sum of the slots goes through the safety limiter
    // (SumLimiter); without it, it is only clamped to full scale.
    Mixer(DeviceFormat format, int maxFrames, const WakeUp& wake, bool limitSum = true);

    // GUI thread. False when the queue is full (the output stopped taking commands).
    bool send(const MixCommand& command);
    // GUI thread: wake (or null for none) is signalled after each command sent, for an output
    // whose audio thread waits on descriptors rather than being called each period.
    void wakeOnCommands(const WakeUp* wake) override { commandsWake_ = wake; }
    // GUI thread, or any thread once the device is closed (the audio thread is then gone).
    std::optional<MixEvent> receive() { return events_.pop(); }

    // Audio thread: fills out (interleaved float frames) with the mix of all slots; heardNs is
    // when its first frame is heard (0: unknown), published on clock().
    void render(std::span<float> out, std::int64_t heardNs) override;
    // The same, from an output that cannot tell when it is heard (tests).
    void render(std::span<float> out) { render(out, 0); }

    // Audio thread, for an output that can replace audio it already queued but not yet played:
    // queued is the end of what the mixer rendered last (at most kRewritableSeconds, in the same
    // layout). Takes the waiting commands and writes them over queued, so a press is heard
    // without waiting behind the queue: a voice started is added from queued's first frame, and a
    // slot stopped or restarted fades out there, its sound taken out of the rest of queued.
    // Voices left alone are in queued and go on from where the last render left them. False, and
    // queued untouched, when no command changed anything.
    bool renderOver(std::span<float> queued) override;

    // Any thread: when the output's frames are heard, as the output last told it.
    const HeardClock& clock() const { return clock_; }
    // Any thread: the slot's highest peak of the channel over the output frames [from, to), as
    // they are heard (a slot cut or started over queued audio shows the audio as it now is).
    float heardPeak(int slot, int channel, std::uint64_t from, std::uint64_t to) const {
        return heardLevels_.peak(static_cast<std::size_t>(slot), channel, from, to);
    }

    // Any thread; written by the audio thread with relaxed stores: a display value, no ordering.
    float level(int slot, int channel) const {
        return levels_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(channel & 1)].load(
            std::memory_order_relaxed);
    }

    // GUI thread (the slot's level meter): the highest peak since the last call, then starts
    // over, so a meter that samples less often than the device asks for audio misses no peak.
    // The audio thread raises the held value with a compare-exchange loop; both sides relaxed:
    // a display value that orders nothing.
    float takeHeldPeak(int slot, int channel) {
        return heldPeaks_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(channel & 1)]
            .exchange(0.0f, std::memory_order_relaxed);
    }

    // Any thread: the output frame at which the voice token began to sound, once it has; so
    // that the time a run has been heard can be told from the clock.
    std::optional<std::uint64_t> startFrameOf(int slot, std::uint64_t token) const {
        return started_[static_cast<std::size_t>(slot)].read(token);
    }

    // Measuring hooks, read by the benchmark and tests. The time (steady clock, ns) at which a
    // render call that held the first non-silent frame of the slot's latest started voice
    // returned, or 0. Release store by the audio thread, acquire load by readers; the GUI thread
    // resets it to 0 before it sends a Start.
    std::int64_t firstSoundNs(int slot) const {
        return firstSound_[static_cast<std::size_t>(slot)].load(std::memory_order_acquire);
    }
    void resetFirstSound(int slot) {
        firstSound_[static_cast<std::size_t>(slot)].store(0, std::memory_order_relaxed);
    }
    // Wall time spent inside render and frames rendered, summed (relaxed: statistics only).
    std::uint64_t renderNs() const { return renderNs_.load(std::memory_order_relaxed); }
    std::uint64_t renderedFrames() const { return renderedFrames_.load(std::memory_order_relaxed); }

    const DeviceFormat& format() const { return format_; }

private:
    // Audio-thread state of one voice.
    struct Voice {
        std::uint64_t token = 0;  // 0: no voice
        std::uint32_t generation = 0;
        const float* samples = nullptr;
        std::size_t frames = 0;
        std::size_t position = 0;
        SoundStream* stream = nullptr;
        float gain = 1.0f;
        int fadeLeft = -1;  // frames left of a fade-out; -1 while not fading
        int fadeLength = 1;
        float fadeFrom = 1.0f;    // the gain the fade started from
        bool fadeCurved = false;  // an operator's fade (see fadeGain), else a straight short one
        bool endsRun = false;     // its end is reported as Ended
        std::uint64_t startFrame = 0;  // the output frame it waits for; 0 once it has begun
        bool awaitingFirstSound = false;
        bool fresh = false;  // started by the commands this call took; not yet in any output
        bool active() const { return token != 0; }
    };
    // How a voice is faded out.
    struct Fade {
        int length = 1;
        bool curved = false;
        bool endsRun = false;
    };
    static constexpr std::size_t kFadingVoices = 2;
    struct SlotVoices {
        Voice live;
        std::array<Voice, kFadingVoices> fading;
        bool cut = false;  // stopped or restarted by the commands this call took
        Fade cutFade;      // the fade it was cut with
    };

    void takeCommands();
    void startVoice(const MixCommand& command);
    void fadeOut(int index, SlotVoices& slot, const Fade& fade);
    Fade fadeOf(const MixCommand& command) const;
    // The gain of a fading voice with left frames of its fade to go.
    static float fadeGain(const Voice& voice, int left);
    void addFrames(const Voice& voice, int fadeLeft, const float* source, float* target,
                   std::size_t count) const;
    // The event that tells of a voice's end at output frame frame.
    static MixEvent endOf(int index, const Voice& voice, std::uint64_t frame);
    void post(const MixEvent& event);
    void flushBacklog();
    bool mixCall(std::span<float> out, bool onlyStarted);
    // Rewrites the slot's heard levels of the output frames [from, to) from its own mix.
    void stampLevels(int index, std::uint64_t from, std::uint64_t to);
    // True while the slot's own mix of the last kRewritableSeconds holds sound: a tail an output
    // may still have queued after its voice ended.
    bool tailKept(int index) const {
        return silenceKept_[static_cast<std::size_t>(index)] < historyFrames_;
    }
    void renderPiece(std::span<float> out, std::uint64_t firstFrame, std::int64_t& firstSoundStamp);
    void renderFreshPiece(std::span<float> out, std::uint64_t firstFrame,
                          std::int64_t& firstSoundStamp);
    // Fades the cut slots out from queued's first frame on and takes the rest of their sound out
    // of queued; their voices end there. True when a slot was cut.
    bool cutOver(std::span<float> queued, std::uint64_t firstFrame);
    // The slot's own mix at an output frame, within the last kRewritableSeconds.
    float* kept(int index, std::uint64_t frame) {
        return history_.get() +
               ((static_cast<std::size_t>(index) * historyFrames_) + frame % historyFrames_) *
                   channels_;
    }
    // Adds (or, with add false, writes) slotBuffer_'s frames to the slot's own mix from frame on.
    void keep(int index, std::uint64_t frame, std::size_t frames, bool add);
    // Stamps the first sounds, wakes the GUI thread for the events; end of every render call.
    void finishCall(std::int64_t firstSoundStamp);
    void clearFresh();
    bool mixSlot(int index, SlotVoices& slot, std::uint64_t firstFrame, std::size_t frames);
    void announceStart(int index, std::uint64_t token, std::uint64_t frame);
    // Mixes the slot's live voice into slotBuffer_ (added to what is there); firstFrame is the
    // output frame of slotBuffer_'s first.
    void mixLive(int index, SlotVoices& slot, std::uint64_t firstFrame, std::size_t frames);
    // Adds slotBuffer_ into out and records the slot's level; a sample of it that is no finite
    // number becomes silence first.
    void addSlot(int index, std::span<float> out, std::int64_t& firstSoundStamp);
    // Adds the voice's next frames into dst; false when the voice has nothing more to give.
    bool mixVoice(Voice& voice, std::span<float> dst);
    // The safety limiter over a piece of the sum whose first frame is output frame firstFrame;
    // the voices stand at the frame after the piece.
    void limitPiece(std::span<float> out, std::uint64_t firstFrame);
    // Keeps the limiter's states after the frames of the piece it was last given, which began
    // at output frame firstFrame.
    void keepLimiterStates(std::uint64_t firstFrame);
    // Limits queued (from output frame firstFrame) again, from the slots' own mixes, after
    // commands changed it; the voices stand at its end.
    void limitQueuedAgain(std::span<float> queued, std::uint64_t firstFrame);
    // What the sum will be from output frame from on, as far as it is known: the slots' own
    // mixes before voicesFrame (the frame the voices stand at), their voices' coming samples
    // from there. Added into ahead.
    void sumAhead(std::span<float> ahead, std::uint64_t from, std::uint64_t voicesFrame);
    // The sum of the slots' own mixes over frames from output frame from on, written to dst.
    void sumKept(std::span<float> dst, std::uint64_t from);
    // Adds the voice's coming samples into dst, as mixVoice would, without taking them.
    void peekVoice(const Voice& voice, std::span<float> dst);

    DeviceFormat format_;
    std::size_t channels_;
    int fadeFrames_;
    const WakeUp& wake_;
    const WakeUp* commandsWake_ = nullptr;  // GUI thread
    std::size_t maxFrames_;
    std::unique_ptr<float[]> slotBuffer_;    // one slot's mix of a piece
    std::unique_ptr<float[]> streamBuffer_;  // samples read from a stream
    // The safety limiter, or null when the sum is only clamped, and its state after every
    // frame of the last kRewritableSeconds, so that queued audio can be limited again.
    std::unique_ptr<SumLimiter> limiter_;
    std::unique_ptr<SumLimiter::State[]> limiterStates_;
    std::unique_ptr<float[]> peekBuffer_;  // a stream's coming samples, for the limiter
    std::unique_ptr<float[]> pastBuffer_;  // the sum just before audio limited again
    // Each slot's own mix of the last frames rendered, so that a slot can be taken out of audio an
    // output has queued. Frames are counted from historyFrames_ before the first render: the
    // silence an output queued before it rendered anything is in the history too.
    std::size_t historyFrames_;
    std::unique_ptr<float[]> history_;
    std::uint64_t mixedFrames_;  // output frames so far
    // Per slot, how many frames of silence its own mix has been given in a row, up to
    // historyFrames_: from then on the whole mix is silence, and an idle slot writes nothing.
    std::array<std::size_t, kMaxSlots> silenceKept_{};
    std::array<SlotVoices, kMaxSlots> slots_{};
    std::array<bool, kMaxSlots> firstSoundPending_{};
    bool eventsPosted_ = false;
    bool anyFresh_ = false;
    // Events that did not fit the queue; never used while the engine keeps its voice bound.
    std::array<MixEvent, 64> backlog_{};
    std::size_t backlogSize_ = 0;

    SpscQueue<MixCommand, kCommandCapacity> commands_;
    SpscQueue<MixEvent, kEventCapacity> events_;
    std::array<std::array<std::atomic<float>, 2>, kMaxSlots> levels_{};
    std::array<std::array<std::atomic<float>, 2>, kMaxSlots> heldPeaks_{};
    static_assert(std::atomic<float>::is_always_lock_free, "the audio thread may not lock");
    std::array<std::atomic<std::int64_t>, kMaxSlots> firstSound_{};
    HeardClock clock_;
    // Per slot, the latest voice that began: its first output frame under its token.
    std::array<SeqLock<std::uint64_t, std::uint64_t>, kMaxSlots> started_{};
    HeardLevels<kMaxSlots> heardLevels_;
    std::atomic<std::uint64_t> renderNs_{0};
    std::atomic<std::uint64_t> renderedFrames_{0};
};

}  // namespace selvio
