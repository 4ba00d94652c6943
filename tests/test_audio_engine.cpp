// The engine over a stand-in device that renders only when asked: the end of a sound, ends made
// stale by a restart or a Stop, restarts from the start, a device lost or unable to take commands
// and one that comes back, a start staged for a time to come. Each render is what the device would
// ask for over that many frames, so nothing waits for a device in real time, and the ends fall on
// exact frames.
#include "base/steady_clock.h"
#include "component/audio_engine.h"
#include "support/fake_output.h"
#include "support/fixtures.h"

#include <ebur128.h>
#include <sndfile.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>

using selvio::AudioEngine;
using selvio::steadyNowNs;
using namespace selvio::test;

namespace {

// Frames of a render that stays short of a sound's end, and one that goes past it with room for
// the fade: both well inside one period of the device.
constexpr std::size_t kMargin = 256;

}  // namespace

class TestAudioEngine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString tone_;
    std::unique_ptr<FakeDevice> device_;
    AudioEngine* engine_ = nullptr;
    std::array<int, selvio::kMaxSlots> ends_{};

    // Claims a slot that counts its ends, loads the tone and plays it; -1 when that fails.
    int playTone() {
        auto index = std::make_shared<std::size_t>(0);
        const int slot = engine_->claimSlot([this, index] { ++ends_[*index]; });
        if (slot < 0) return -1;
        *index = static_cast<std::size_t>(slot);
        if (!engine_->open(slot, tone_)) return -1;
        engine_->play(slot);
        return engine_->playing(slot) ? slot : -1;
    }
    std::size_t frames(int slot) const { return engine_->stats().at(slot).loadedFrames; }
    int ends(int slot) const { return ends_[static_cast<std::size_t>(slot)]; }
    // Lets the engine take what the mixer reported and run what it scheduled; for checking that
    // nothing happens. A positive check waits with QTRY_* instead.
    static void handleEvents() {
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    }

    // Claims a slot and plays the file in it; -1 when that fails.
    int playFile(const QString& path) {
        const int slot = engine_->claimSlot([] {});
        if (slot < 0 || !engine_->open(slot, path)) return -1;
        engine_->play(slot);
        return engine_->playing(slot) ? slot : -1;
    }

    // The file's samples as the decoder reads them (interleaved floats).
    static std::vector<float> samplesOf(const QString& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
        if (file == nullptr) return {};
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

    // The largest difference between the file and what was heard of it, from the first frame it
    // was heard (the file begins with a 0 sample, then sound); HUGE_VAL if it was not heard whole.
    static double largestDifference(const std::vector<float>& file,
                                    const std::vector<float>& heard) {
        const auto sounding =
            std::find_if(heard.begin(), heard.end(), [](float s) { return s != 0; });
        const auto start = static_cast<std::size_t>(sounding - heard.begin());
        if (start < 2 || start - 2 + file.size() > heard.size()) return HUGE_VAL;
        double most = 0;
        for (std::size_t i = 0; i < file.size(); ++i)
            most = std::max(most, static_cast<double>(std::fabs(heard[start - 2 + i] - file[i])));
        return most;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        tone_ = dir_.filePath(QStringLiteral("tone.wav"));
        QVERIFY(writeWav(tone_, 0.25));
    }

    void init() {
        ends_ = {};
        device_ = std::make_unique<FakeDevice>();
        AudioEngine::configure({.opener = device_->opener()});
        engine_ = AudioEngine::acquire();
    }

    void cleanup() {
        AudioEngine::release();
        engine_ = nullptr;
        AudioEngine::configure({});
        device_.reset();
    }

    void soundEndsOnceWhenItsLastFrameIsRendered() {
        const int slot = playTone();
        QVERIFY(slot >= 0);
        QVERIFY(frames(slot) > 2 * kMargin);
        QVERIFY(peakOf(device_->render(frames(slot) - kMargin)) > 0.1f);
        handleEvents();
        QCOMPARE(ends(slot), 0);
        QVERIFY(engine_->playing(slot));

        device_->render(2 * kMargin);
        QTRY_COMPARE(ends(slot), 1);
        QVERIFY(!engine_->playing(slot));
        QTRY_COMPARE(engine_->stats().liveVoices, std::size_t{0});
        QCOMPARE(peakOf(device_->render(kMargin)), 0.0f);
        handleEvents();
        QCOMPARE(ends(slot), 1);
    }

    // The mixer reports the end of a run the GUI thread has restarted before hearing of it.
    void staleEndLeavesARestartedSoundPlaying() {
        const int slot = playTone();
        QVERIFY(slot >= 0);
        device_->render(frames(slot) + kMargin);
        engine_->rewind(slot);
        // The old run's end is taken (its voice let go), and changes nothing.
        QTRY_COMPARE(engine_->stats().liveVoices, std::size_t{1});
        handleEvents();
        QCOMPARE(ends(slot), 0);
        QVERIFY(engine_->playing(slot));

        QVERIFY(peakOf(device_->render(frames(slot) - kMargin)) > 0.1f);
        handleEvents();
        QCOMPARE(ends(slot), 0);
        device_->render(2 * kMargin);
        QTRY_COMPARE(ends(slot), 1);
    }

    // Stop and Play again while the first run's end is on its way: one end for the stopped run,
    // one for the second at its own end, none for the stale one.
    void staleEndAfterStopAndPlayAgain() {
        const int slot = playTone();
        QVERIFY(slot >= 0);
        device_->render(frames(slot) + kMargin);
        engine_->stop(slot);
        engine_->play(slot);
        QVERIFY(engine_->playing(slot));
        QTRY_COMPARE(ends(slot), 1);
        QTRY_COMPARE(engine_->stats().liveVoices, std::size_t{1});
        QVERIFY(engine_->playing(slot));

        device_->render(frames(slot) - kMargin);
        handleEvents();
        QCOMPARE(ends(slot), 1);
        device_->render(2 * kMargin);
        QTRY_COMPARE(ends(slot), 2);
    }

    void restartPlaysFromTheStart() {
        const int slot = playTone();
        QVERIFY(slot >= 0);
        device_->render(frames(slot) / 2);
        engine_->rewind(slot);
        // Had the sound gone on from where it was, it would have ended within this render.
        QVERIFY(peakOf(device_->render(frames(slot) - kMargin)) > 0.1f);
        handleEvents();
        QCOMPARE(ends(slot), 0);
        QVERIFY(engine_->playing(slot));
        device_->render(2 * kMargin);
        QTRY_COMPARE(ends(slot), 1);
    }

    // Lost while two sounds play: the watch notices, both end once; with no device to be had,
    // nothing plays and nothing ends; once one is back, the next sound opens it and plays.
    void deviceLostThenBack() {
        const int first = playTone();
        const int second = playTone();
        QVERIFY(first >= 0 && second >= 0 && first != second);
        QVERIFY(peakOf(device_->render(kMargin)) > 0.1f);
        device_->lose();
        device_->setAvailable(false);
        QTRY_COMPARE(ends(first), 1);
        QCOMPARE(ends(second), 1);
        QVERIFY(!engine_->playing(first) && !engine_->playing(second));
        QVERIFY(!device_->outputOpen());
        QCOMPARE(engine_->stats().liveVoices, std::size_t{0});

        // The sound still loaded cannot sound: its playback ends at once, as after a Stop.
        engine_->play(first);
        QVERIFY(!engine_->playing(first));
        QTRY_COMPARE(ends(first), 2);
        QVERIFY(!engine_->open(second, tone_));
        QCOMPARE(device_->openedCount(), 1);

        device_->setAvailable(true);
        QVERIFY(engine_->open(second, tone_));
        QCOMPARE(device_->openedCount(), 2);
        engine_->play(second);
        QVERIFY(engine_->playing(second));
        QVERIFY(peakOf(device_->render(frames(second) + kMargin)) > 0.1f);
        QTRY_COMPARE(ends(second), 2);
        QCOMPARE(ends(first), 2);
    }

    // A device lost while nothing is watched (no sound playing) is found at the next load, which
    // opens a new one at once.
    void deviceLostWhileIdleIsReplacedAtTheNextLoad() {
        const int slot = playTone();
        QVERIFY(slot >= 0);
        device_->render(frames(slot) + kMargin);
        QTRY_COMPARE(ends(slot), 1);
        device_->lose();
        QVERIFY(engine_->open(slot, tone_));
        QCOMPARE(device_->openedCount(), 2);
        QCOMPARE(ends(slot), 1);
        engine_->play(slot);
        QVERIFY(peakOf(device_->render(kMargin)) > 0.1f);
    }

    // A storm of restarts of a streamed sound (a button hammered, a remote control gone mad),
    // each burst between two device periods: no restart starts a decoder thread of its own. At
    // most two decoders run at any time (the slot's one and one still ending); the run left
    // playing streams past its head with one, and after a Stop none is left.
    void restartStormKeepsStreamDecodersBounded_data() {
        QTest::addColumn<int>("perPeriod");  // restarts between two device periods
        QTest::newRow("one a period") << 1;
        QTest::newRow("2000 a second") << 21;
        QTest::newRow("a burst near what the mixer takes a period") << 60;
    }
    void restartStormKeepsStreamDecodersBounded() {
        QFETCH(int, perPeriod);
        using selvio::SoundStream;
        constexpr std::size_t kPeriod = 512;
        const auto period = [this] { return peakOf(device_->render(kPeriod)); };
        // Three seconds, of which half a second is held: the rest streams.
        engine_->supply().setDecodeLimits(selvio::DecodeLimits{1.0, 0.5});
        const QString path = dir_.filePath(QStringLiteral("long.wav"));
        QVERIFY(writeWav(path, 3.0));
        QTRY_COMPARE(SoundStream::liveDecoders(), 0);
        auto index = std::make_shared<std::size_t>(0);
        const int slot = engine_->claimSlot([this, index] { ++ends_[*index]; });
        QVERIFY(slot >= 0);
        *index = static_cast<std::size_t>(slot);
        QVERIFY(engine_->open(slot, path));
        QVERIFY(engine_->stats().at(slot).loadedStreamed);
        engine_->play(slot);

        int most = 0;
        for (int press = 1; press <= 2000; ++press) {
            engine_->rewind(slot);
            most = std::max(most, SoundStream::liveDecoders());
            if (press % perPeriod != 0) continue;
            period();
            QCoreApplication::processEvents();
        }
        QCOMPARE_LE(most, 2);
        QVERIFY(engine_->playing(slot));
        // The replaced runs fade out and are let go.
        QTRY_VERIFY(period() >= 0.0f && engine_->stats().liveVoices == 1);

        // Left alone, the last run starts its decoder and is heard past its head.
        QTRY_VERIFY(period() >= 0.0f && SoundStream::liveDecoders() == 1);
        device_->render(static_cast<std::size_t>(0.6 * engine_->stats().deviceFormat.rate));
        QTRY_VERIFY(period() > 0.1f);
        QCOMPARE(SoundStream::liveDecoders(), 1);

        engine_->stop(slot);
        QTRY_VERIFY(period() >= 0.0f && engine_->stats().liveVoices == 0 &&
                    SoundStream::liveDecoders() == 0);
        QTRY_COMPARE(ends(slot), 1);
    }

    // An output whose audio is heard a while after it is rendered (a sound server's queue): the
    // slot plays on until its last frame is heard, its meter shows a level only once the sound
    // is heard, and a press meanwhile restarts the slot. With no time told, the end is at once.
    void endAndMeterFollowTheHeardClock_data() {
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("no time told") << 0;
        QTest::newRow("a sound server's queue") << 200;
    }
    void endAndMeterFollowTheHeardClock() {
        QFETCH(int, latencyMs);
        const std::chrono::milliseconds latency(latencyMs);
        device_->setLatency(latency);
        const int slot = playTone();
        QVERIFY(slot >= 0);
        // The first period: heard a latency after it is rendered.
        QElapsedTimer sinceRendered;
        device_->render(kMargin);
        sinceRendered.start();
        if (latencyMs > 0) {
            QCOMPARE(engine_->takeHeldPeak(slot, 0), 0.0f);
            // A peak is taken once: the check keeps the highest seen.
            float shown = 0.0f;
            QTRY_VERIFY((shown = std::max(shown, engine_->takeHeldPeak(slot, 0))) > 0.1f);
            QCOMPARE_GE(sinceRendered.elapsed(), latencyMs - 5);
        }
        // The rest up to the last frame, then a margin, rendered at once: the last frame is heard
        // a margin's time before a latency is over.
        device_->render(frames(slot));
        sinceRendered.start();
        const auto rate = engine_->stats().deviceFormat.rate;
        const auto lastHeard = latency - std::chrono::milliseconds(kMargin * 1000 / rate);
        QTRY_COMPARE_WITH_TIMEOUT(ends(slot), 1, 5000);
        const qint64 elapsed = sinceRendered.elapsed();
        QCOMPARE_GE(elapsed, lastHeard.count() - 5);
        // The required bound is 40 ms; the benchmark measures it on real servers. Here the
        // event loop of a loaded test machine is allowed more.
        QCOMPARE_LE(elapsed, lastHeard.count() + 150);
    }

    // A start staged for a time to come, over a slot that plays, with a sound server's queue:
    // the slot tells and plays what it did until then, its sound heard up to the few
    // milliseconds the mixer must have the start ahead (a period and a timer's lateness), the new
    // sound is heard from that very time on, and the slot tells of it only once it is opened.
    void stagedStartReplacesTheSoundWhenHeard() {
#if defined(__SANITIZE_THREAD__)
        constexpr std::int64_t kSanitizedSlackNs = 200'000'000;
#else
        constexpr std::int64_t kSanitizedSlackNs = 0;
#endif
        constexpr std::int64_t kLatencyNs = 150'000'000;
        device_->setLatency(std::chrono::nanoseconds(kLatencyNs));
        const QString loud = dir_.filePath(QStringLiteral("loud.wav"));
        const QString soft = dir_.filePath(QStringLiteral("soft.wav"));
        QVERIFY(writeTone(loud, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 3.0, 440.0, 0.5}));
        QVERIFY(writeTone(soft, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 2.0, 660.0, 0.2}));
        const int slot = engine_->claimSlot([this] { ++ends_[0]; });
        QVERIFY(slot >= 0);
        QVERIFY(engine_->open(slot, loud));
        engine_->play(slot);
        QVERIFY(engine_->playing(slot));
        const int rate = engine_->stats().deviceFormat.rate;
        const int channels = engine_->stats().deviceFormat.channels;
        constexpr std::size_t kPeriod = 480;

        // Rendered at the device's pace, a period ahead; frame i is heard at firstHeardNs + i/rate.
        std::vector<float> out;
        std::int64_t firstHeardNs = 0;
        QElapsedTimer clock;
        clock.start();
        const auto renderFor = [&](std::int64_t untilMs, const std::function<void()>& meanwhile) {
            while (clock.elapsed() < untilMs) {
                const auto due = static_cast<std::size_t>(clock.elapsed() * rate / 1000) + kPeriod;
                if (out.size() / static_cast<std::size_t>(channels) < due) {
                    if (firstHeardNs == 0) firstHeardNs = steadyNowNs() + kLatencyNs;
                    const std::vector<float> piece = device_->render(kPeriod);
                    out.insert(out.end(), piece.begin(), piece.end());
                }
                QCoreApplication::processEvents();
                meanwhile();
                QThread::usleep(500);
            }
        };
        renderFor(300, [] {});
        const std::int64_t heardNs = steadyNowNs() + 400'000'000;
        engine_->stage(slot, soft, heardNs);
        bool opened = false;
        renderFor(1100, [&] {
            if (opened) return;
            if (steadyNowNs() < heardNs) {
                // Nothing told before its time.
                QCOMPARE(engine_->fileName(slot), loud);
                QVERIFY(engine_->playing(slot));
                QCOMPARE(ends(0), 0);
                return;
            }
            QVERIFY(engine_->open(slot, soft));
            // The sound it replaced ended as it was opened, once.
            QCOMPARE(ends(0), 1);
            engine_->playAt(slot, heardNs);
            QVERIFY(engine_->playing(slot));
            QCOMPARE(engine_->fileName(slot), soft);
            opened = true;
        });
        QVERIFY(opened);

        // Each 5 ms of what was heard: the loud sound, the soft one, or silence.
        const auto block = static_cast<std::size_t>(rate / 200 * channels);
        std::optional<std::int64_t> softFromNs;
        std::int64_t loudUntilNs = 0;
        for (std::size_t at = 0; at + block <= out.size(); at += block) {
            const float peak = peakOf(std::vector<float>(
                out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + block)));
            const std::int64_t ns =
                firstHeardNs + static_cast<std::int64_t>(at / static_cast<std::size_t>(channels)) *
                                   1'000'000'000 / rate;
            if (peak > 0.4f && !softFromNs) {
                loudUntilNs = ns + 5'000'000;
                continue;
            }
            if (peak > 0.1f && peak < 0.3f && !softFromNs) softFromNs = ns;
            // Once begun, the soft sound plays on without a gap.
            if (softFromNs) QVERIFY2(peak > 0.1f && peak < 0.3f, qPrintable(QString::number(peak)));
            // Before it, the loud sound played on without a gap but at its cut.
            if (!softFromNs && loudUntilNs < heardNs - 100'000'000) QVERIFY(peak > 0.4f);
        }
        QVERIFY(softFromNs.has_value());
        qInfo("new sound heard %.1f ms from its time; the replaced one up to %.1f ms before it",
              static_cast<double>(*softFromNs - heardNs) / 1e6,
              static_cast<double>(heardNs - loudUntilNs) / 1e6);
        // Within a block and a period of its time (the pace of this loop on a loaded machine).
        // Under ThreadSanitizer this loop and the engine's timer run several times slower and
        // fall behind the pace the heard times above assume, so only a gross error is caught
        // there; the order and the gaps checked above hold all the same.
        QCOMPARE_LE(std::abs(*softFromNs - heardNs), 20'000'000 + kSanitizedSlackNs);
        // The replaced sound was heard until the start had to be handed over.
        QCOMPARE_LE(heardNs - loudUntilNs, 50'000'000 + kSanitizedSlackNs);
    }

    void pressOnATailStillHeardRestartsTheSlot() {
        device_->setLatency(std::chrono::milliseconds(300));
        const int slot = playTone();
        QVERIFY(slot >= 0);
        device_->render(frames(slot) + kMargin);
        handleEvents();
        QVERIFY(engine_->playing(slot));
        QCOMPARE(ends(slot), 0);
        engine_->rewind(slot);
        QVERIFY(peakOf(device_->render(kMargin)) > 0.1f);
        device_->render(frames(slot));
        // One end: the restarted run's, once heard; the first run's end was made stale.
        QTRY_COMPARE_WITH_TIMEOUT(ends(slot), 1, 5000);
        handleEvents();
        QCOMPARE(ends(slot), 1);
    }

    // An output that stops asking for audio fills the command queue: the engine gives it up,
    // ends what played, and the next sound opens a new one.
    void outputThatStopsRenderingIsReplaced() {
        const int slot = playTone();
        QVERIFY(slot >= 0);
        // Each restart sends the mixer one command, and nothing takes them.
        for (std::size_t command = 0; command <= selvio::kCommandCapacity; ++command)
            engine_->rewind(slot);
        QVERIFY(device_->outputOpen());
        QTRY_VERIFY(!device_->outputOpen());
        QVERIFY(!engine_->playing(slot));
        QCOMPARE(engine_->stats().liveVoices, std::size_t{0});
        handleEvents();
        QCOMPARE(ends(slot), 1);
        QVERIFY(engine_->open(slot, tone_));
        QCOMPARE(device_->openedCount(), 2);
        engine_->play(slot);
        device_->render(frames(slot) + kMargin);
        QTRY_COMPARE(ends(slot), 2);
    }

    // Four loud sounds pressed together are heard at or under -1 dBFS and -1 dBTP (libebur128's
    // true peak), with no sample of them left out; a quiet sound alone, before the chord and again
    // once it has been over for 1.5 s, is heard exactly as its file holds it, sample for sample.
    void loudChordIsLimitedAndAQuietSoundPassesUntouched() {
        ToneParameters spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        spec.sampleRate = 48000;
        spec.seconds = 0.5;
        spec.frequency = 997.0;
        spec.amplitude = 0.3;
        const QString quiet = dir_.filePath(QStringLiteral("quiet.wav"));
        QVERIFY(writeTone(quiet, spec));
        QStringList loud;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        spec.seconds = 1.0;
        for (const double frequency : {440.0, 554.37, 659.26, 110.0}) {
            spec.frequency = frequency;
            spec.amplitude = frequency < 200.0 ? 0.9 : 0.95;
            loud << dir_.filePath(QStringLiteral("loud-%1.wav").arg(frequency));
            QVERIFY(writeTone(loud.back(), spec));
        }
        const std::vector<float> file = samplesOf(quiet);
        QVERIFY(!file.empty());
        const std::size_t quietFrames = file.size() / 2;

        QVERIFY(playFile(quiet) >= 0);
        QCOMPARE(largestDifference(file, device_->render(quietFrames + 2 * kMargin)), 0.0);
        QTRY_COMPARE(engine_->stats().liveVoices, std::size_t{0});

        for (const QString& path : loud) QVERIFY(playFile(path) >= 0);
        const std::vector<float> chord = device_->render(48000 + 2 * kMargin);
        const double ceiling = std::pow(10.0, -1.0 / 20.0);
        ebur128_state* meter = ebur128_init(2, 48000, EBUR128_MODE_TRUE_PEAK);
        QVERIFY(meter != nullptr);
        ebur128_add_frames_float(meter, chord.data(), chord.size() / 2);
        double truePeak = 0;
        for (unsigned channel = 0; channel < 2; ++channel) {
            double peak = 0;
            ebur128_true_peak(meter, channel, &peak);
            truePeak = std::max(truePeak, peak);
        }
        ebur128_destroy(&meter);
        QVERIFY(truePeak <= ceiling);
        QVERIFY(peakOf(chord) <= ceiling);
        QVERIFY(peakOf(chord) > 0.5f);  // brought under the ceiling, not silenced
        QTRY_COMPARE(engine_->stats().liveVoices, std::size_t{0});

        device_->render(48000 * 3 / 2);
        QVERIFY(playFile(quiet) >= 0);
        QCOMPARE(largestDifference(file, device_->render(quietFrames + 2 * kMargin)), 0.0);
    }
};

QTEST_MAIN(TestAudioEngine)
#include "test_audio_engine.moc"
