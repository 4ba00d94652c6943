// Measures the audio component: how soon a press is heard, how soon setPosition(0) restarts, what
// mixing four slots costs (the same with --limiter=off), what the limiter makes of a chord of four
// loud sounds, what the cache of the nineteen button sounds holds, how fast loudness
// is measured (a 3-minute file among them) and how much later the button sounds are ready with a
// loudness target.
//
// Runs through SDL's output with its dummy driver (SELVIO_OUTPUT=sdl and SDL_AUDIODRIVER=dummy,
// set here when unset): SDL's dummy driver asks for audio at real-time pace, so the figures
// include waiting for the next device period, as with a card. "Heard" means: the render call
// that mixed the first non-silent frame returned, handing the buffer to the device.
#include "base/steady_clock.h"
#include "bench/process_figures.h"
#include "component/audio_engine.h"
#include "component/audio_player.h"
#include "component/loudness.h"
#include "component/mixer.h"
#include "component/sound.h"
#include "resources/stock_sounds.h"
#include "support/fixtures.h"

#include <ebur128.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using selvio::AudioEngine;
using selvio::AudioPlayer;
using selvio::steadyNowNs;
using namespace selvio::test;

namespace {

constexpr int kPresses = 200;

struct Summary {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

Summary summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Summary s;
    if (ms.empty()) return s;
    s.medianMs = ms[ms.size() / 2];
    s.p99Ms = ms[std::min(ms.size() - 1,
                          static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99))];
    s.maxMs = ms.back();
    return s;
}

// The four loud sounds of a chord pressed at once, 48 kHz stereo: two sines at 0.95, pink noise
// peaking at -0.45 dBFS and a square at 0.9, each 4 s.
std::vector<std::vector<float>> chordSounds() {
    constexpr int kRate = 48000;
    constexpr std::size_t kFrames = 4 * kRate;
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<std::vector<float>> sounds(4, std::vector<float>(kFrames * 2));
    std::mt19937 random(38);
    std::normal_distribution<double> white(0.0, 1.0);
    // Pink noise: white noise through Paul Kellet's economy filter.
    double b0 = 0, b1 = 0, b2 = 0;
    std::vector<double> pink(kFrames);
    for (double& value : pink) {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        value = b0 + b1 + b2 + w * 0.1848;
    }
    double pinkPeak = 0;
    for (const double value : pink) pinkPeak = std::max(pinkPeak, std::fabs(value));
    const double pinkScale = std::pow(10.0, -0.45 / 20.0) / pinkPeak;
    for (std::size_t f = 0; f < kFrames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const float values[4] = {static_cast<float>(0.95 * std::sin(kTwoPi * 440.0 * t)),
                                 static_cast<float>(0.95 * std::sin(kTwoPi * 554.37 * t)),
                                 static_cast<float>(pink[f] * pinkScale),
                                 std::fmod(t * 110.0, 1.0) < 0.5 ? 0.9f : -0.9f};
        for (std::size_t s = 0; s < 4; ++s) sounds[s][2 * f] = sounds[s][2 * f + 1] = values[s];
    }
    return sounds;
}

struct OutputFigures {
    double samplePeakDb = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
    double loudnessLufs = -HUGE_VAL;
};

// libebur128's figures of interleaved stereo 48 kHz audio.
OutputFigures measured(const std::vector<float>& stereo) {
    OutputFigures figures;
    ebur128_state* state =
        ebur128_init(2, 48000, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return figures;
    ebur128_add_frames_float(state, stereo.data(), stereo.size() / 2);
    double samplePeak = 0;
    double truePeak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double value = 0;
        if (ebur128_sample_peak(state, channel, &value) == EBUR128_SUCCESS)
            samplePeak = std::max(samplePeak, value);
        if (ebur128_true_peak(state, channel, &value) == EBUR128_SUCCESS)
            truePeak = std::max(truePeak, value);
    }
    ebur128_loudness_global(state, &figures.loudnessLufs);
    ebur128_destroy(&state);
    figures.samplePeakDb = 20.0 * std::log10(samplePeak);
    figures.truePeakDb = 20.0 * std::log10(truePeak);
    return figures;
}

// The sounds played together through a mixer alone (no device: 1024-frame periods, as fast as
// it goes), what the output is given, and the share of one core the mixing took.
std::vector<float> mixed(const std::vector<const std::vector<float>*>& sounds, bool limited,
                         double* costPercent = nullptr) {
    selvio::WakeUp wake;
    selvio::Mixer mixer(selvio::DeviceFormat{48000, 2}, 512, wake, limited);
    std::size_t samples = 0;
    for (std::size_t s = 0; s < sounds.size(); ++s) {
        selvio::MixCommand command;
        command.slot = static_cast<int>(s);
        command.token = s + 1;
        command.samples = sounds[s]->data();
        command.frames = sounds[s]->size() / 2;
        mixer.send(command);
        samples = std::max(samples, sounds[s]->size());
    }
    std::vector<float> heard(samples);
    const std::uint64_t ns0 = mixer.renderNs();
    for (std::size_t done = 0; done < heard.size(); done += 1024)
        mixer.render(
            std::span(heard).subspan(done, std::min<std::size_t>(1024, heard.size() - done)));
    const double seconds = static_cast<double>(heard.size() / 2) / 48000.0;
    if (costPercent != nullptr)
        *costPercent = 100.0 * static_cast<double>(mixer.renderNs() - ns0) / 1e9 / seconds;
    return heard;
}

// The chord as heard, and its loudest sound heard alone the same way.
void chordFigures(bool limited) {
    const auto sounds = chordSounds();
    std::vector<const std::vector<float>*> all;
    double loudestAlone = -HUGE_VAL;
    for (const auto& sound : sounds) {
        all.push_back(&sound);
        loudestAlone = std::max(loudestAlone, measured(mixed({&sound}, limited)).loudnessLufs);
    }
    double costPercent = 0;
    const OutputFigures figures = measured(mixed(all, limited, &costPercent));
    std::printf(
        "Four-sound chord, limiter %s: sample peak %.2f dBFS, true peak %.2f dBTP, "
        "loudness %.2f LUFS (its loudest sound alone %.2f LUFS); mixing %.4f %% of one core\n",
        limited ? "on" : "off", figures.samplePeakDb, figures.truePeakDb, figures.loudnessLufs,
        loudestAlone, costPercent);
}

class Bench {
public:
    Bench() : host_(std::make_unique<QWidget>()) {
        for (int k = 0; k < 4; ++k) players_.push_back(new AudioPlayer(host_.get()));
        engine_ = AudioEngine::instance();
    }

    QString file(const QString& name) const { return dir_.filePath(name); }

    bool write(const QString& name, int format, int rate, int channels, double seconds) const {
        ToneParameters spec;
        spec.format = format;
        spec.sampleRate = rate;
        spec.channels = channels;
        spec.seconds = seconds;
        return writeTone(file(name), spec);
    }

    // Waits, without the event loop, until the callback has handed the slot's first sound over.
    std::int64_t waitFirstSound(int slot) const {
        const std::int64_t deadline = steadyNowNs() + 2'000'000'000;
        while (steadyNowNs() < deadline) {
            if (const std::int64_t at = engine_->stats().at(slot).firstSoundNs) return at;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return 0;
    }

    // Stops the slot, lets its end be handled and empties it, as the window does.
    void release(AudioPlayer* player) const {
        player->Stop();
        QElapsedTimer wait;
        wait.start();
        while (player->State() == AudioPlayer::StatePlaying && wait.elapsed() < 1000)
            QCoreApplication::processEvents();
        player->setFileName(QString());
        QCoreApplication::processEvents();
    }

    // A random pause, so presses fall at any point of the device period.
    void pause() {
        std::uniform_int_distribution<int> us(2000, 25000);
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us(random_));
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    double periodMs() const {
        return 1000.0 * engine_->stats().periodFrames / engine_->stats().deviceFormat.rate;
    }

    // Play → first sound, over kPresses presses. cold: the file changed on disk before each
    // press, so OpenFile decodes it afresh (the first press of a sound not read in advance).
    void presses(const QString& label, const QString& path, bool cold) {
        AudioPlayer* player = players_[0];
        std::vector<double> latency;
        std::vector<double> openMs;
        for (int n = 0; n < kPresses; ++n) {
            if (cold) touch(path, n);
            pause();
            const std::int64_t openStart = steadyNowNs();
            player->OpenFile(path);
            const std::int64_t played = steadyNowNs();
            if (player->FileName() != path) {
                std::printf("  %s: OpenFile failed\n", qPrintable(label));
                return;
            }
            player->Play();
            const std::int64_t heard = waitFirstSound(player->slot());
            if (heard != 0) latency.push_back(static_cast<double>(heard - played) / 1e6);
            openMs.push_back(static_cast<double>(played - openStart) / 1e6);
            release(player);
        }
        report(label + " Play -> heard", latency);
        report(label + " OpenFile (not counted above)", openMs);
    }

    // Press -> heard, the whole way a press goes: the file checked, loaded and started. "direct":
    // OpenFile and Play on the GUI thread (the file is checked there, as a press once did);
    // "prepared": Prepare first checks (and if need be decodes) it on a worker, then the same
    // OpenFile and Play run with no disk, as PlayFile does now.
    void pressToSound(const QString& label, const QString& path, bool cold, bool prepared) {
        AudioPlayer* player = players_[0];
        std::vector<double> latency;
        for (int n = 0; n < kPresses; ++n) {
            if (cold) touch(path, n);
            pause();
            const std::int64_t pressed = steadyNowNs();
            bool started = false;
            const auto start = [&](bool readable) {
                if (!readable) return;
                player->OpenFile(path);
                player->Play();
                started = player->State() == AudioPlayer::StatePlaying;
            };
            if (prepared) {
                AudioPlayer::Prepare(path, host_.get(), start);
                while (engine_->stats().supply.preparing)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            } else {
                start(true);
            }
            const std::int64_t heard = started ? waitFirstSound(player->slot()) : 0;
            if (heard != 0) latency.push_back(static_cast<double>(heard - pressed) / 1e6);
            release(player);
        }
        report(label + (prepared ? " press prepared -> heard" : " press direct -> heard"), latency);
    }

    void restarts(const QString& path) {
        AudioPlayer* player = players_[0];
        player->OpenFile(path);
        player->Play();
        std::vector<double> latency;
        for (int n = 0; n < kPresses; ++n) {
            pause();
            const std::int64_t pressed = steadyNowNs();
            player->setPosition(0);
            const std::int64_t heard = waitFirstSound(player->slot());
            if (heard != 0) latency.push_back(static_cast<double>(heard - pressed) / 1e6);
        }
        release(player);
        report("setPosition(0) -> heard from the start", latency);
    }

    void mixingCost(const QString& path) {
        for (AudioPlayer* player : players_) {
            player->OpenFile(path);
            player->Play();
        }
        settle(0.3);
        const std::uint64_t ns0 = engine_->stats().renderNs;
        const std::uint64_t frames0 = engine_->stats().renderedFrames;
        settle(5.0);
        const double audioSeconds = static_cast<double>(engine_->stats().renderedFrames - frames0) /
                                    engine_->stats().deviceFormat.rate;
        const double callbackSeconds = static_cast<double>(engine_->stats().renderNs - ns0) / 1e9;
        std::printf(
            "Mixing four slots: %.3f ms of callback time per second of audio (%.4f %% of one "
            "core)\n",
            1000.0 * callbackSeconds / audioSeconds, 100.0 * callbackSeconds / audioSeconds);
        for (AudioPlayer* player : players_) release(player);
        settle(0.2);
        const std::uint64_t idleNs0 = engine_->stats().renderNs;
        const std::uint64_t idleFrames0 = engine_->stats().renderedFrames;
        settle(2.0);
        const double idleAudio =
            static_cast<double>(engine_->stats().renderedFrames - idleFrames0) /
            engine_->stats().deviceFormat.rate;
        std::printf(
            "Idle (all slots silent): %.4f %% of one core\n",
            100.0 * static_cast<double>(engine_->stats().renderNs - idleNs0) / 1e9 / idleAudio);
    }

    // A press repeated 2000 times a second for two seconds on a playing streamed sound: each press
    // restarts it. The presses run on schedule from the event loop; "late" is the most a press
    // ran behind its time (the window answers no later than that). Threads and memory are the
    // process's, before, at the most during, and a second after the storm.
    void restartStorm(const QString& path) {
        AudioPlayer* player = players_[0];
        player->OpenFile(path);
        player->Play();
        settle(0.3);
        release(player);
        settle(1.0);
        const auto residentMb = [] {
            return static_cast<double>(selvio::bench::residentKiB()) / 1024.0;
        };
        const long threadsBefore = selvio::bench::threadCount();
        const double rssBefore = residentMb();
        long threadsMost = threadsBefore;
        int decodersMost = 0;
        double rssMost = rssBefore;
        player->OpenFile(path);
        if (!engine_->stats().at(player->slot()).loadedStreamed) {
            std::printf("Restart storm: %s does not stream\n", qPrintable(path));
            return;
        }
        player->Play();
        constexpr int kRate = 2000;
        constexpr int kStormPresses = 2 * kRate;
        double lateMs = 0;
        const std::int64_t start = steadyNowNs();
        for (int n = 0; n < kStormPresses; ++n) {
            const std::int64_t due = start + std::int64_t{1'000'000'000} * n / kRate;
            while (steadyNowNs() < due) QCoreApplication::processEvents();
            lateMs = std::max(lateMs, static_cast<double>(steadyNowNs() - due) / 1e6);
            player->setPosition(0);
            if (n % 20 == 0) {
                threadsMost = std::max(threadsMost, selvio::bench::threadCount());
                decodersMost = std::max(decodersMost, selvio::SoundStream::liveDecoders());
                rssMost = std::max(rssMost, residentMb());
            }
        }
        const double stormS = static_cast<double>(steadyNowNs() - start) / 1e9;
        // The last run, left alone, streams.
        settle(0.5);
        const int decodersPlaying = selvio::SoundStream::liveDecoders();
        release(player);
        QElapsedTimer wait;
        wait.start();
        while (engine_->stats().liveVoices > 0 && wait.elapsed() < 5000)
            QCoreApplication::processEvents();
        settle(1.0);
        std::printf(
            "Restart storm on a streamed sound: %d presses in %.2f s, worst press %.2f ms late; "
            "threads %ld before, %ld at most, %ld after; stream decoders %d at most, %d playing "
            "on, "
            "%d after; memory %.1f MB before, %.1f MB at most, %.1f MB after\n",
            kStormPresses, stormS, lateMs, threadsBefore, threadsMost, selvio::bench::threadCount(),
            decodersMost, decodersPlaying, selvio::SoundStream::liveDecoders(), rssBefore, rssMost,
            residentMb());
    }

    void cacheMemory(const QStringList& buttons) {
        QElapsedTimer timer;
        timer.start();
        AudioPlayer::Preload(buttons);
        while (!engine_->stats().supply.idle || timer.elapsed() < 50)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        std::printf(
            "Cache for %lld button sounds: %zu sounds held, %.1f MB (budget %.0f MB), read in %lld "
            "ms in the background\n",
            static_cast<long long>(buttons.size()), engine_->stats().supply.cachedCount,
            static_cast<double>(engine_->stats().supply.cacheBytes) / (1024.0 * 1024.0),
            static_cast<double>(engine_->supply().cache().budget()) / (1024.0 * 1024.0),
            static_cast<long long>(timer.elapsed()));
    }

    // Times measuring (integrated loudness, range and true peak) against the sound's length:
    // of samples already decoded, and of a file read through as a streamed sound is.
    void measuringSpeed(const QString& path) {
        const auto sound =
            selvio::decodeSound(path, AudioEngine::kRequestedFormat, selvio::DecodeLimits{1e9, 0});
        if (!sound) return;
        const double seconds =
            static_cast<double>(sound->frames()) / AudioEngine::kRequestedFormat.rate;
        QElapsedTimer timer;
        timer.start();
        const auto figures =
            selvio::measureSamples(sound->samples, sound->format.channels, sound->format.rate);
        const double measureS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const auto read = selvio::measureFile(path, AudioEngine::kRequestedFormat);
        const double fileS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!figures || !read) return;
        std::printf(
            "Loudness of %s (%.0f s): measuring %.0f x real time, decoding and measuring %.0f x "
            "real time (%.1f LUFS, %.1f dBTP)\n",
            qPrintable(QFileInfo(path).fileName()), seconds, seconds / measureS, seconds / fileS,
            figures->integrated, figures->truePeak);
    }

    // A 3-minute file, as a long button sound is: measured whole as the measurer does it (decoded
    // through for the device's format), the best and the median of three runs with the CPU time
    // of the process and of the measuring thread (the rest is the decoder's, which runs beside
    // it: with a core free for each, the measuring thread's time is about the time it takes);
    // then read ahead with a target, through the engine's measurer at its lowest priority as at
    // start-up, until the engine holds its figures.
    void measureLong(const QString& path) {
        const auto threadCpuS = [] {
            struct timespec now {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        };
        std::vector<double> wallS;
        std::vector<double> cpuS;
        std::vector<double> threadS;
        for (int n = 0; n < 3; ++n) {
            QElapsedTimer timer;
            timer.start();
            const std::clock_t cpu = std::clock();
            const double thread = threadCpuS();
            const auto measured = selvio::measureWholeFile(path, AudioEngine::kRequestedFormat);
            threadS.push_back(threadCpuS() - thread);
            cpuS.push_back(static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
            wallS.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            if (!measured.figures) {
                std::printf("measure-long: %s not measured\n", qPrintable(path));
                return;
            }
        }
        std::sort(wallS.begin(), wallS.end());
        std::sort(cpuS.begin(), cpuS.end());
        std::sort(threadS.begin(), threadS.end());

        touch(path, 5000);  // not cached, nor measured, before
        const QTemporaryDir cacheFolder;
        AudioEngine::configure({.loudnessTarget = -23.0,
                                .measureCacheFile = cacheFolder.filePath("loudness-figures")});
        QElapsedTimer timer;
        timer.start();
        AudioPlayer::Preload({path});
        while (!engine_->supply().measured(path) && timer.elapsed() < 60000) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double knownS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        while (!engine_->stats().supply.idle || !engine_->stats().supply.measureCacheSettled)
            QCoreApplication::processEvents();
        AudioEngine::configure({});
        std::printf(
            "Measuring %s (180 s): %.2f s best, %.2f s median of 3 (%.0f x real time; %.2f s of "
            "CPU, %.2f s of it on the measuring thread); read ahead with a target, its figures "
            "known %.2f s after the read-ahead began\n",
            qPrintable(QFileInfo(path).fileName()), wallS.front(), wallS[1], 180.0 / wallS[1],
            cpuS[1], threadS[1], knownS);
    }

    // From the read-ahead's start until every button sound is ready for a press (measured too,
    // with a target), each file changed on disk first so that none is still cached.
    double readyMs(const QStringList& buttons, std::optional<double> target) {
        static int round = 0;
        ++round;
        for (const QString& path : buttons) touch(path, 1000 * round);
        AudioEngine::configure({.loudnessTarget = target});
        QElapsedTimer timer;
        timer.start();
        AudioPlayer::Preload(buttons);
        const auto allReady = [&] {
            return std::all_of(buttons.begin(), buttons.end(), [this](const QString& path) {
                return engine_->supply().ready(path);
            });
        };
        while (!allReady() && timer.elapsed() < 120000) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        while (!engine_->stats().supply.idle) QCoreApplication::processEvents();
        AudioEngine::configure({});
        return ms;
    }

    void readyTimes(const QStringList& buttons) {
        const double without = readyMs(buttons, std::nullopt);
        const double with = readyMs(buttons, -23.0);
        std::printf(
            "%lld button sounds ready after %.0f ms without a loudness target, %.0f ms with one "
            "(%.0f ms later, %.2f x)\n",
            static_cast<long long>(buttons.size()), without, with, with - without, with / without);
    }

private:
    void report(const QString& label, const std::vector<double>& ms) const {
        const Summary s = summarise(ms);
        const double period = periodMs();
        std::printf(
            "%-44s n=%3zu  median %6.2f ms (%.2f periods)  p99 %6.2f ms (%.2f periods)  max %6.2f "
            "ms\n",
            qPrintable(label), ms.size(), s.medianMs, s.medianMs / period, s.p99Ms,
            s.p99Ms / period, s.maxMs);
    }

    static void touch(const QString& path, int n) {
        // A new modification time makes the cached copy stale.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000 + n, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }

    static void settle(double seconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < static_cast<qint64>(seconds * 1000)) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> host_;
    std::vector<AudioPlayer*> players_;  // owned by host_
    AudioEngine* engine_ = nullptr;
    std::mt19937 random_{12345};
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SELVIO_OUTPUT")) qputenv("SELVIO_OUTPUT", "sdl");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --limiter=off: every figure through the engine with the raw sum, to compare.
    QStringList only = QCoreApplication::arguments().mid(1);
    if (only.removeAll(QStringLiteral("--limiter=off")) > 0) {
        AudioEngine::configure({.limitSum = false});
        std::printf("Limiter off\n");
    }
    Bench bench;

    const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (!bench.write("press.wav", wav, 44100, 2, 1.0) ||
        !bench.write("press.mp3", mp3, 44100, 2, 1.0) ||
        !bench.write("long.wav", wav, 44100, 2, 10.0)) {
        std::printf("could not write the test sounds\n");
        return 1;
    }
    // Nineteen button sounds: fourteen stock jingles and five user sounds, one of them long.
    QStringList buttons;
    for (int i = 0; i < 14; ++i) {
        const QString name = QString::fromStdString(selvio::stock::fileName(i));
        if (!bench.write(name, flac, 44100, 2, 3.0 + i % 5)) return 1;
        buttons << bench.file(name);
    }
    const struct {
        const char* name;
        int format;
        double seconds;
    } user[] = {{"user0.mp3", mp3, 20.0},
                {"user1.mp3", mp3, 30.0},
                {"user2.wav", wav, 15.0},
                {"user3.wav", wav, 45.0},
                {"user4.mp3", mp3, 180.0}};
    for (const auto& u : user) {
        if (!bench.write(u.name, u.format, 44100, 2, u.seconds)) return 1;
        buttons << bench.file(u.name);
    }

    // Named figures alone (e.g. "bench_audio mixing"), so that one of them can be taken again
    // without waiting for all the others.
    const auto wanted = [&only](const char* name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    if (wanted("chord")) {
        chordFigures(true);
        chordFigures(false);
    }
    if (wanted("cache")) bench.cacheMemory(buttons);
    if (wanted("ready")) bench.readyTimes(buttons);
    if (wanted("measuring")) {
        bench.measuringSpeed(bench.file("user4.mp3"));
        bench.measuringSpeed(bench.file("user3.wav"));
    }
    if (wanted("measure-long")) {
        if (!bench.write("three-minutes.wav", wav, 44100, 2, 180.0)) return 1;
        bench.measureLong(bench.file("three-minutes.wav"));
        bench.measureLong(bench.file("user4.mp3"));
    }
    if (wanted("presses")) {
        bench.presses("WAV cold", bench.file("press.wav"), true);
        bench.presses("WAV warm", bench.file("press.wav"), false);
        bench.presses("MP3 cold", bench.file("press.mp3"), true);
        bench.presses("MP3 warm", bench.file("press.mp3"), false);
    }
    if (wanted("press-to-sound")) {
        for (const bool prepared : {false, true}) {
            bench.pressToSound("WAV warm", bench.file("press.wav"), false, prepared);
            bench.pressToSound("MP3 cold", bench.file("press.mp3"), true, prepared);
        }
    }
    if (wanted("restarts")) bench.restarts(bench.file("long.wav"));
    if (wanted("mixing")) bench.mixingCost(bench.file("long.wav"));
    if (wanted("restart-storm")) bench.restartStorm(bench.file("user3.wav"));
    std::printf("Device: %d Hz, %d channels, period %d frames (%.2f ms)\n",
                AudioEngine::instance()->stats().deviceFormat.rate,
                AudioEngine::instance()->stats().deviceFormat.channels,
                AudioEngine::instance()->stats().periodFrames, bench.periodMs());
    return 0;
}
