#include "component/sound.h"

#include "component/output/sdl_library.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

namespace selvio {

namespace {

constexpr sf_count_t kChunkFrames = 4096;
constexpr int kMaxChannels = 8;  // what SDL's converter takes
// Sample rates outside this range are no real audio: a header that claims 1 Hz would make one
// chunk of input convert to hundreds of megabytes of output.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
constexpr double kStreamBufferSeconds = 2.0;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

struct StreamFreer {
    void operator()(SDL_AudioStream* stream) const { sdlLibrary()->FreeAudioStream(stream); }
};

// An open file with the converter from its rate and channels to the device's.
class DecoderInput {
public:
    // Fails (ok() false, problem() saying why) when the file is no audio that libsndfile reads,
    // or cannot be converted.
    DecoderInput(const QString& path, const DeviceFormat& format) {
        const QByteArray name = QFile::encodeName(path);
        file_.reset(sf_open(name.constData(), SFM_READ, &info_));
        if (!file_) {
            problem_ = QStringLiteral("not a sound file that can be read");
            return;
        }
        if (info_.channels < 1 || info_.channels > kMaxChannels) {
            problem_ = QStringLiteral("%1 channels are not supported (at most %2)")
                           .arg(info_.channels)
                           .arg(kMaxChannels);
            return;
        }
        if (info_.samplerate < kMinSampleRate || info_.samplerate > kMaxSampleRate) {
            problem_ = QStringLiteral("sample rate %1 Hz is not supported (%2 to %3 Hz)")
                           .arg(info_.samplerate)
                           .arg(kMinSampleRate)
                           .arg(kMaxSampleRate);
            return;
        }
        problem_ = QStringLiteral("cannot be converted for the output (SDL2 missing or refusing)");
        if (sdlLibrary() == nullptr) return;
        converter_.reset(sdlLibrary()->NewAudioStream(
            AUDIO_F32SYS, static_cast<Uint8>(info_.channels), info_.samplerate, AUDIO_F32SYS,
            static_cast<Uint8>(format.channels), format.rate));
        if (converter_) problem_.clear();
        chunk_.resize(static_cast<std::size_t>(kChunkFrames * info_.channels));
        outputRate_ = format.rate;
        outputChannels_ = static_cast<std::size_t>(format.channels);
    }

    bool ok() const { return file_ && converter_; }
    // Why the file cannot be decoded, for a message; empty when ok().
    const QString& problem() const { return problem_; }
    const SF_INFO& info() const { return info_; }
    // The frames read so far, and whether the file ended before the frames its header announces:
    // cut short, on disk or while it was read. An MP3's length is only estimated from its size
    // (tags and a missing header make it wrong either way), so its count is no sign.
    sf_count_t framesRead() const { return sourceFrames_; }
    bool endedShort() const {
        return (info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info_.frames > 0 &&
               sourceFrames_ < info_.frames;
    }
    // The samples read so far that were no finite number.
    std::size_t nonFinite() const { return nonFinite_; }

    // Reads one chunk of the file into the converter; false at the end of the file (the
    // converter is then flushed, so its last samples come out too).
    bool feed() {
        const sf_count_t got = sf_readf_float(file_.get(), chunk_.data(), kChunkFrames);
        if (got > 0)
            makeFinite(std::span<float>(chunk_).first(
                static_cast<std::size_t>(got * static_cast<sf_count_t>(info_.channels))));
        if (got > 0 &&
            sdlLibrary()->AudioStreamPut(converter_.get(), chunk_.data(), bytesOf(got)) == 0) {
            sourceFrames_ += got;
            return true;
        }
        // SDL's converter keeps back up to a block of input even when flushed: push silence
        // through it and cut the output at the length the input gives.
        std::fill(chunk_.begin(), chunk_.end(), 0.0f);
        sdlLibrary()->AudioStreamPut(converter_.get(), chunk_.data(), bytesOf(kChunkFrames));
        sdlLibrary()->AudioStreamFlush(converter_.get());
        outputLimit_ = (sourceFrames_ * outputRate_ + info_.samplerate / 2) / info_.samplerate;
        return false;
    }

    // Appends every converted sample that is ready to out.
    void drain(std::vector<float>& out) {
        const int available = sdlLibrary()->AudioStreamAvailable(converter_.get());
        if (available <= 0) return;
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(available) / sizeof(float));
        const int got = sdlLibrary()->AudioStreamGet(converter_.get(), out.data() + old, available);
        auto frames = static_cast<sf_count_t>(static_cast<std::size_t>(got > 0 ? got : 0) /
                                              sizeof(float) / outputChannels_);
        if (outputLimit_ >= 0)
            frames = std::clamp<sf_count_t>(outputLimit_ - outputFrames_, 0, frames);
        outputFrames_ += frames;
        out.resize(old + static_cast<std::size_t>(frames) * outputChannels_);
    }

private:
    // Before the converter, whose filter would spread a NaN over its neighbours: a NaN carries no
    // level and becomes silence, an infinity is as loud as a sample can be and becomes full scale.
    void makeFinite(std::span<float> samples) {
        for (float& sample : samples) {
            if (std::isfinite(sample)) continue;
            sample = std::isnan(sample) ? 0.0f : std::copysign(1.0f, sample);
            ++nonFinite_;
        }
    }

    SF_INFO info_{};
    QString problem_;
    std::size_t nonFinite_ = 0;
    SndfileHandle file_;
    std::unique_ptr<SDL_AudioStream, StreamFreer> converter_;
    std::vector<float> chunk_;
    sf_count_t outputRate_ = 0;
    std::size_t outputChannels_ = 1;
    sf_count_t sourceFrames_ = 0;
    sf_count_t outputFrames_ = 0;
    sf_count_t outputLimit_ = -1;  // known once the whole file went in

    int bytesOf(sf_count_t frames) const {
        return static_cast<int>(frames * info_.channels * static_cast<sf_count_t>(sizeof(float)));
    }
};

// Decodes the whole of input and hands it to use piece by piece, in order. The file is decoded on a
// thread of its own, a few pieces ahead, while the caller's thread uses the pieces: measuring a
// piece takes about as long as decoding it, so a long file is measured in about half the time
// where a second core is free. The decoder inherits the caller's priority (a measurer's lowest
// one). Should no thread be had, the file is decoded on the caller's thread between the pieces.
void decodeAhead(DecoderInput& input, const std::function<void(std::span<const float>)>& use) {
    // A piece of about a third of a second at 48 kHz: few hand-overs, little memory.
    constexpr int kChunksPerPiece = 4;
    constexpr std::size_t kPiecesAhead = 4;
    const auto decodePiece = [&input](std::vector<float>& piece) {
        bool more = true;
        for (int n = 0; n < kChunksPerPiece && more; ++n) {
            more = input.feed();
            input.drain(piece);
        }
        return more;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<float>> ready;
    bool done = false;
    std::thread decoder;
    try {
        decoder = std::thread([&] {
            bool more = true;
            while (more) {
                std::vector<float> piece;
                more = decodePiece(piece);
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ready.size() < kPiecesAhead; });
                ready.push_back(std::move(piece));
                done = !more;
                changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        std::vector<float> piece;
        for (bool more = true; more;) {
            piece.clear();
            more = decodePiece(piece);
            use(piece);
        }
        return;
    }
    for (;;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !ready.empty() || done; });
        if (ready.empty()) break;
        std::vector<float> piece = std::move(ready.front());
        ready.pop_front();
        changed.notify_all();
        lock.unlock();
        use(piece);
    }
    decoder.join();
}

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // Only a regular file is a sound: opening a FIFO or a device would block the reader for good.
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    return stamp;
}

std::optional<Sound> decodeSound(const QString& path, const DeviceFormat& format,
                                 const DecodeLimits& limits) {
    const auto stamp = stampOf(path);
    if (!stamp) return std::nullopt;
    DecoderInput input(path, format);
    if (!input.ok()) return std::nullopt;

    const SF_INFO& info = input.info();
    const auto sourceRate = static_cast<double>(info.samplerate);
    const bool knownLong =
        info.frames > 0 && static_cast<double>(info.frames) > limits.maxWholeSeconds * sourceRate;
    // A long file needs only its head (plus a little for the converter's delay); a file whose
    // length libsndfile does not know exactly is read up to the whole-sound limit first.
    const double readSeconds = knownLong ? limits.headSeconds + 1.0 : limits.maxWholeSeconds;
    const auto readLimit = static_cast<sf_count_t>(readSeconds * sourceRate);

    Sound sound;
    sound.path = path;
    sound.stamp = *stamp;
    sound.format = format;
    if (!knownLong && info.frames > 0)
        sound.samples.reserve(
            static_cast<std::size_t>(static_cast<double>(info.frames) * format.rate / sourceRate +
                                     64) *
            static_cast<std::size_t>(format.channels));
    sf_count_t read = 0;
    bool more = true;
    while (more && read < readLimit) {
        more = input.feed();
        read += kChunkFrames;
        input.drain(sound.samples);
    }
    if (more) {
        // Longer than a whole sound may be: keep the head, the rest streams. The head is taken
        // from the unflushed converter, so the stream that skips it continues sample-exactly.
        sound.streamed = true;
        const auto head = static_cast<std::size_t>(limits.headSeconds * format.rate) *
                          static_cast<std::size_t>(format.channels);
        if (sound.samples.size() > head) sound.samples.resize(head);
    }
    sound.samples.shrink_to_fit();
    sound.nonFinite = input.nonFinite();
    if (sound.frames() == 0) return std::nullopt;
    sound.totalFrames = sound.frames();
    if (sound.streamed && info.frames > 0)
        sound.totalFrames = std::max(
            sound.totalFrames,
            static_cast<std::size_t>(static_cast<double>(info.frames) * format.rate / sourceRate));
    return sound;
}

namespace {

std::uint64_t littleEndian(const QByteArray& bytes, qsizetype at, int count) {
    std::uint64_t value = 0;
    for (int n = count - 1; n >= 0; --n)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + n]);
    return value;
}

std::uint64_t bigEndian(const QByteArray& bytes, qsizetype at, int count) {
    std::uint64_t value = 0;
    for (int n = 0; n < count; ++n)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + n]);
    return value;
}

// The bytes a WAV (RIFF, RIFX, RF64), Wave64 or AIFF file says it holds, by the size at its head;
// nothing for another kind, or a size a writer leaves to be filled in later (0, all ones).
// libsndfile reads such a file cut short on disk as far as it goes and announces only the
// frames it found, so that only the container's own size tells what is missing.
std::optional<std::uint64_t> announcedBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(28);
    if (head.size() < 12) return std::nullopt;
    const QByteArray kind = head.first(4);
    std::uint64_t size = 0;
    if (kind == "RIFF" && head.sliced(8, 4) == "WAVE") {
        size = littleEndian(head, 4, 4);
    } else if ((kind == "RIFX" && head.sliced(8, 4) == "WAVE") ||
               (kind == "FORM" && (head.sliced(8, 4) == "AIFF" || head.sliced(8, 4) == "AIFC"))) {
        size = bigEndian(head, 4, 4);
    } else if (kind == "RF64" && head.size() >= 28 && head.sliced(12, 4) == "ds64") {
        return littleEndian(head, 20, 8) + 8;
    } else if (kind == "riff" && head.size() >= 24) {
        return littleEndian(head, 16, 8);  // Wave64 counts its whole file, its GUID included
    } else {
        return std::nullopt;
    }
    if (size == 0 || size == 0xFFFFFFFFu) return std::nullopt;
    return size + 8;
}

}  // namespace

FileLoudness measureWholeFile(const QString& path, const DeviceFormat& format) {
    FileLoudness measured;
    // Not a regular file (a FIFO, a device): opening it could block for good.
    const auto stamp = stampOf(path);
    if (!stamp) {
        measured.problem = QFileInfo::exists(path) ? QStringLiteral("not a regular file")
                                                   : QStringLiteral("no such file");
        return measured;
    }
    DecoderInput input(path, format);
    if (!input.ok()) {
        measured.problem = input.problem();
        return measured;
    }
    LoudnessMeter meter(format.channels, format.rate);
    sf_count_t frames = 0;
    decodeAhead(input, [&](std::span<const float> piece) {
        meter.add(piece);
        frames += static_cast<sf_count_t>(piece.size()) / format.channels;
    });
    if (frames == 0) {
        measured.problem = QStringLiteral("holds no audio");
        return measured;
    }
    measured.figures = meter.result();
    if (!measured.figures) {
        measured.problem = QStringLiteral("cannot be measured");
        return measured;
    }
    measured.figures->nonFinite = input.nonFinite();
    const auto announced = announcedBytes(path);
    if (input.endedShort()) {
        measured.problem = QStringLiteral("cut short: %1 of the %2 frames it announces were read")
                               .arg(input.framesRead())
                               .arg(input.info().frames);
    } else if (announced && *announced > static_cast<std::uint64_t>(stamp->size) + 1) {
        // (One byte short is the pad byte after a chunk of odd length, which some writers count
        // and leave out.)
        measured.problem = QStringLiteral("cut short: it holds %1 of the %2 bytes it announces")
                               .arg(stamp->size)
                               .arg(*announced);
    } else if (stampOf(path) != stamp) {
        measured.problem = QStringLiteral("changed while it was read");
    }
    return measured;
}

std::optional<Loudness> measureFile(const QString& path, const DeviceFormat& format) {
    return measureWholeFile(path, format).figures;
}

std::optional<Loudness> measureLoudness(const Sound& sound) {
    if (!sound.streamed) {
        auto figures = measureSamples(sound.samples, sound.format.channels, sound.format.rate);
        if (figures) figures->nonFinite = sound.nonFinite;
        return figures;
    }
    auto figures = measureFile(sound.path, sound.format);
    // A file replaced while it was read gave figures of another sound.
    if (stampOf(sound.path) != sound.stamp) return std::nullopt;
    return figures;
}

namespace {

std::atomic<int> g_liveDecoders{0};

}  // namespace

SoundStream::State::State(const QString& file, const DeviceFormat& output, std::size_t skip)
    : path(file),
      format(output),
      skipFrames(skip),
      ring(static_cast<std::size_t>(kStreamBufferSeconds * output.rate) *
               static_cast<std::size_t>(output.channels),
           static_cast<std::size_t>(output.channels)) {}

SoundStream::SoundStream(const Sound& sound)
    : path_(sound.path), format_(sound.format), skipFrames_(sound.frames()) {}

SoundStream::~SoundStream() {
    if (state_) state_->stop.store(true, std::memory_order_relaxed);
}

void SoundStream::start() {
    if (state_) return;
    state_ = std::make_shared<State>(path_, format_, skipFrames_);
    g_liveDecoders.fetch_add(1, std::memory_order_relaxed);
    try {
        std::thread([state = state_] { decode(state); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had (the system's limit): the sound ends after its head.
        g_liveDecoders.fetch_sub(1, std::memory_order_relaxed);
        state_->finished.store(true, std::memory_order_release);
    }
    published_.store(state_.get(), std::memory_order_release);
}

int SoundStream::liveDecoders() { return g_liveDecoders.load(std::memory_order_relaxed); }

// Decoder thread: decodes the file from its start, drops the part the head already holds, and
// keeps the ring full; waits a little whenever the ring is full. A file that cannot be read any
// more just ends the stream, so the sound ends after what was played.
void SoundStream::decode(const std::shared_ptr<State>& state) {
    State& s = *state;
    DecoderInput input(s.path, s.format);
    std::vector<float> pending;
    std::size_t offset = 0;
    std::size_t skipSamples = s.skipFrames * static_cast<std::size_t>(s.format.channels);
    bool more = input.ok();
    while (!s.stop.load(std::memory_order_relaxed)) {
        if (offset == pending.size()) {
            if (!more) break;
            pending.clear();
            offset = 0;
            more = input.feed();
            input.drain(pending);
            const std::size_t dropped = std::min(skipSamples, pending.size());
            offset = dropped;
            skipSamples -= dropped;
            continue;
        }
        offset += s.ring.write(std::span<const float>(pending).subspan(offset));
        if (offset < pending.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Release: every sample written above is visible to a reader that sees finished().
    s.finished.store(true, std::memory_order_release);
    g_liveDecoders.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace selvio
