#pragma once
// Decoded sounds at the output device's format, and the streaming of sounds too long to keep in
// memory. Decoding goes by the file's content (libsndfile), never by its name.

#include "base/spsc_queue.h"
#include "component/loudness.h"
#include "component/output/audio_source.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace selvio {

// What identifies one version of a file on disk: a file rewritten or replaced gets a new stamp.
// The modification time can be set back by any tool (a copy that keeps times, a sync); the inode
// change time cannot, so a file rewritten in place with its old size and time still differs.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path now, or nothing when it cannot be read.
std::optional<FileStamp> stampOf(const QString& path);

// A sound decoded to the device's format. A short sound is held whole; of a long one only its
// head is held, and the rest streams from the file while it plays (streamed is true).
// Immutable once made, so the audio thread may read it while the GUI thread keeps it alive.
struct Sound {
    QString path;
    FileStamp stamp;
    DeviceFormat format;
    std::vector<float> samples;  // interleaved, format.channels per frame
    bool streamed = false;
    // Samples of the file (of its head, for a streamed sound) that were no finite number, held
    // as silence (NaN) or full scale (an infinity).
    std::size_t nonFinite = 0;
    // The frames of the whole sound at format's rate as the file announces them (a streamed
    // sound's length with its rest); for a whole sound, what was read.
    std::size_t totalFrames = 0;
    // Measured only when a loudness target asks for it; of the whole file for a streamed sound.
    std::optional<Loudness> loudness;

    std::size_t frames() const {
        return samples.size() / static_cast<std::size_t>(format.channels);
    }
    std::size_t bytes() const { return samples.capacity() * sizeof(float); }
};

struct DecodeLimits {
    // A longer sound streams: nineteen button sounds held whole stay within the cache budget.
    double maxWholeSeconds = 30.0;
    double headSeconds = 3.0;  // held of a streamed sound, covering the stream's start-up
};

// Decodes the file at path for the device format. Fails (nothing) when the file cannot be read,
// is no audio that libsndfile knows, or holds no frame. A sample that is no finite number (a
// float file can hold them) is read as silence (NaN) or full scale (an infinity), here and in a
// stream alike: nothing further on has to doubt a sample. Any thread; reads the file.
std::optional<Sound> decodeSound(const QString& path, const DeviceFormat& format,
                                 const DecodeLimits& limits);

// The loudness of the whole file at path as it plays at format (read through to its end), or
// nothing when it cannot be read as a sound. Its nonFinite counts the file's samples that were
// no finite number. Any thread; reads the file.
std::optional<Loudness> measureFile(const QString& path, const DeviceFormat& format);

// What measuring a whole file found, for a report on it: the figures of what could be read, and
// what is wrong with the file (empty when nothing is): why it is no sound that can be played
// ("sample rate 500 Hz is not supported"), or that it ended before the frames it announces or
// changed while it was read, so that the figures are not the whole file's.
struct FileLoudness {
    std::optional<Loudness> figures;
    QString problem;
};
FileLoudness measureWholeFile(const QString& path, const DeviceFormat& format);

// The loudness of the sound: from its samples when held whole, else from its file, which must
// still have the sound's stamp afterwards. Nothing when it cannot be measured. Any thread.
std::optional<Loudness> measureLoudness(const Sound& sound);

// The rest of a streamed sound after its head, decoded by a thread of its own into a ring that
// the audio thread reads. One stream serves one playback from the start; a restart takes a new
// one. Made, started and destroyed on the GUI thread. Nothing is decoded, and neither the thread
// nor the ring exists, until start(): the head covers the first seconds of the play, so the
// engine starts the decoder only for a play that lasts, and a storm of restarts costs no thread.
// The decoder may be stuck in a read of a stalled file for as long as the file stalls, so it is
// never waited for: the destructor only asks it to stop, and the decoder and the stream share
// the ring until the later of them is gone.
class SoundStream {
public:
    explicit SoundStream(const Sound& sound);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // GUI thread: makes the ring and starts the decoder; once. Should no thread be had, the
    // stream ends where the head ends.
    void start();
    bool started() const { return state_ != nullptr; }

    // Audio thread: reads up to target.size() samples; fewer when the decoder is behind or not
    // started.
    std::size_t read(std::span<float> target) {
        State* state = published_.load(std::memory_order_acquire);
        return state != nullptr ? state->ring.read(target) : 0;
    }
    // Audio thread: copies up to target.size() samples from offset samples past the next one
    // read() would give, without taking them; fewer when the decoder has not written them yet.
    std::size_t peek(std::span<float> target, std::size_t offset) const {
        const State* state = published_.load(std::memory_order_acquire);
        return state != nullptr ? state->ring.peek(target, offset) : 0;
    }
    // Audio thread: true once the decoder wrote its last sample (acquire: pairs with the
    // decoder's release store, so every sample written before it is visible to read()).
    bool finished() const {
        const State* state = published_.load(std::memory_order_acquire);
        return state != nullptr && state->finished.load(std::memory_order_acquire);
    }

    // Any thread: the decoder threads of every stream that are running now, those asked to stop
    // but not yet ended (or stuck on a stalled file) included.
    static int liveDecoders();

private:
    // What the stream shares with its decoder.
    struct State {
        State(const QString& file, const DeviceFormat& output, std::size_t skip);
        const QString path;
        const DeviceFormat format;
        const std::size_t skipFrames;
        SpscSampleRing ring;
        std::atomic<bool> finished{false};
        std::atomic<bool> stop{false};
    };
    static void decode(const std::shared_ptr<State>& state);

    const QString path_;
    const DeviceFormat format_;
    const std::size_t skipFrames_;
    std::shared_ptr<State> state_;  // GUI thread
    // The state for the audio thread: set (release) once, when the decoder starts.
    std::atomic<State*> published_{nullptr};
};

}  // namespace selvio
