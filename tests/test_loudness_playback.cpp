// Sounds played through SDL's disk driver and measured on the recording: with a target each
// sound is heard at it (within 0.5 LU, by ffmpeg's meter) and never above -1 dBTP; with no
// target, as on a fresh install, the recording holds the decoded sound bit for bit.
#include "app/loudness_choice.h"
#include "component/audio_engine.h"
#include "component/audio_player.h"
#include "component/loudness.h"
#include "component/sound.h"
#include "settings/settings_file.h"
#include "support/fixtures.h"
#include "support/loudness_fixtures.h"

#include <sndfile.h>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace selvio;
using namespace selvio::test;

namespace {

constexpr double kTarget = -23.0;

}  // namespace

class TestLoudnessPlayback : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int recordings_ = 0;

    // Plays the sound once, read ahead as at start-up, through a fresh engine whose device is
    // SDL's disk driver; the recording (float frames at the device's format), empty on failure.
    std::vector<float> playAndRecord(const QString& sound, std::optional<double> target,
                                     const DecodeLimits& limits) {
        const QString raw = dir_.filePath(QStringLiteral("recording%1.raw").arg(++recordings_));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(raw));
        AudioEngine::configure({.loudnessTarget = target});
        {
            QWidget host;
            auto* player = new AudioPlayer(&host);
            AudioEngine* engine = AudioEngine::instance();
            engine->supply().setDecodeLimits(limits);
            AudioPlayer::Preload({sound});
            // Measured before the press, streamed or not, so that it plays at the target.
            const auto due = [&] {
                return (target ? engine->supply().measured(sound)
                               : engine->supply().ready(sound)) &&
                       engine->stats().supply.idle;
            };
            if (!QTest::qWaitFor(due, 20000)) return {};
            QSignalSpy ended(player, &AudioPlayer::PlayEnd);
            player->OpenFile(sound);
            player->Play();
            if (player->State() != AudioPlayer::StatePlaying || !ended.wait(20000)) return {};
            // The device closes with the engine, when the last player goes with host.
        }
        QFile file(raw);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        std::vector<float> frames(static_cast<std::size_t>(bytes.size()) / sizeof(float));
        std::memcpy(frames.data(), bytes.constData(), frames.size() * sizeof(float));
        return frames;
    }

    // The recording's figures by ffmpeg's meter.
    std::optional<FfmpegLoudness> ffmpegOnRecording() {
        const QString raw = dir_.filePath(QStringLiteral("recording%1.raw").arg(recordings_));
        const DeviceFormat format = AudioEngine::kRequestedFormat;
        return ffmpegLoudness({QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
                               QString::number(format.rate), QStringLiteral("-ac"),
                               QString::number(format.channels), QStringLiteral("-i"), raw});
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void cleanupTestCase() { AudioEngine::configure({}); }

    void atTheTarget_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("reachesTarget");
        const auto make = [this](const char* name, int format, double level) {
            const QString path = dir_.filePath(QString::fromLatin1(name));
            return writeProgramme(path, format, 44100, 2, 4.0, level) ? path : QString();
        };
        QTest::newRow("loud WAV, brought down")
            << make("loud.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, -2.0) << false << true;
        QTest::newRow("quiet FLAC, raised")
            << make("quiet.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, -24.0) << false << true;
        QTest::newRow("streamed MP3, measured by reading it through")
            << make("long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, -4.0) << true << true;
        // Quiet, but with clicks near full scale: raised only until they reach -1 dBTP.
        const QString peaky = dir_.filePath(QStringLiteral("peaky.wav"));
        std::vector<float> frames = toneSequence({{-45.0, 4.0}}, 440.0, 48000, 2);
        for (std::size_t n = 0; n < frames.size(); n += 2 * 24000) frames[n] = 0.7f;
        QVERIFY(writeFrames(peaky, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, frames));
        QTest::newRow("quiet with peaks, raised up to -1 dBTP") << peaky << false << false;
    }
    void atTheTarget() {
        QFETCH(QString, path);
        QFETCH(bool, streamed);
        QFETCH(bool, reachesTarget);
        QVERIFY(!path.isEmpty());
        // A short whole-sound limit makes the four seconds stream, as a long file does.
        const DecodeLimits limits = streamed ? DecodeLimits{1.0, 0.5} : DecodeLimits{};
        const std::vector<float> recording = playAndRecord(path, kTarget, limits);
        QVERIFY(!recording.empty());
        const auto ours = measureSamples(recording, AudioEngine::kRequestedFormat.channels,
                                         AudioEngine::kRequestedFormat.rate);
        const auto theirs = ffmpegOnRecording();
        QVERIFY(ours && theirs);
        qInfo("recording: ffmpeg %.1f LUFS %.1f dBTP, ours %.2f LUFS %.2f dBTP", theirs->integrated,
              theirs->truePeak, ours->integrated, ours->truePeak);
        if (reachesTarget) QCOMPARE_LE(std::abs(theirs->integrated - kTarget), 0.5);
        // -1 dBTP by the meter the gain was set by; the float rounding of the gain stays far
        // below 0.01 dB.
        QCOMPARE_LE(ours->truePeak, kMaxTruePeakDbtp + 0.01);
        QCOMPARE_LE(theirs->truePeak, kMaxTruePeakDbtp + 0.1);
    }

    // A streamed sound pressed before it was measured plays that once at its own level (the
    // slot keeps the unmeasured sound for the whole play); the next press finds it measured.
    void streamedPressedBeforeMeasured() {
        qputenv("SDL_AUDIODRIVER", "dummy");
        const QString path = dir_.filePath(QStringLiteral("pressed-early.wav"));
        QVERIFY(writeProgramme(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0, -4.0));
        AudioEngine::configure({.loudnessTarget = kTarget});
        QWidget host;
        auto* player = new AudioPlayer(&host);
        AudioEngine* engine = AudioEngine::instance();
        engine->supply().setDecodeLimits(DecodeLimits{1.0, 0.5});
        QSignalSpy ended(player, &AudioPlayer::PlayEnd);
        bool started = false;
        AudioPlayer::Prepare(path, &host, [&](bool ready) {
            if (!ready) return;
            player->OpenFile(path);
            player->Play();
            started = player->State() == AudioPlayer::StatePlaying;
        });
        QTRY_VERIFY(started);
        QVERIFY(!engine->loadedLoudness(0));
        QTRY_VERIFY_WITH_TIMEOUT(engine->supply().measured(path), 20000);
        QVERIFY(!engine->loadedLoudness(0));
        QVERIFY(ended.wait(20000));
        player->setFileName(QString());
        player->OpenFile(path);
        QVERIFY(engine->loadedLoudness(0));
    }

    // No settings file, so no target: nothing is measured, and the sound plays sample for sample
    // as it was decoded, with no gain applied.
    void bitExactWithNoTarget() {
        QFile::remove(settings::filePath());
        const std::optional<double> target = storedLoudnessTarget();
        QVERIFY(!target);
        const QString path = dir_.filePath(QStringLiteral("exact.wav"));
        QVERIFY(writeProgramme(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0, -2.0));
        const std::vector<float> recording = playAndRecord(path, target, DecodeLimits{});
        QVERIFY(!recording.empty());
        const auto decoded = decodeSound(path, AudioEngine::kRequestedFormat, DecodeLimits{});
        QVERIFY(decoded);
        QVERIFY(!decoded->loudness);
        const auto firstSound = [](const std::vector<float>& samples) {
            return std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
        };
        const auto heard = firstSound(recording);
        const auto made = firstSound(decoded->samples);
        QVERIFY(heard != recording.end() && made != decoded->samples.end());
        const auto length = decoded->samples.end() - made;
        QCOMPARE_GE(recording.end() - heard, length);
        QVERIFY(std::equal(made, decoded->samples.end(), heard));
    }
};

QTEST_MAIN(TestLoudnessPlayback)
#include "test_loudness_playback.moc"
