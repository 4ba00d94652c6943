// Without an output device nothing crashes and nothing plays; a later OpenFile opens a device
// again; a device lost while playing ends the sounds that played; the chosen output device is
// kept apart from the user buttons, and one that is missing gives way to the default output.
#include "component/audio_engine.h"
#include "component/audio_player.h"
#include "support/fixtures.h"
#include "support/player_process.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using selvio::AudioEngine;
using selvio::AudioPlayer;
using namespace selvio::test;

class TestAudioDevice : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString tone_;
    QByteArray driver_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        tone_ = dir_.filePath("tone.kfa");
        QVERIFY(writeWav(tone_, 0.6));
        driver_ = qgetenv("SDL_AUDIODRIVER");
        if (driver_.isEmpty()) driver_ = "dummy";
    }

    void cleanup() {
        qputenv("SDL_AUDIODRIVER", driver_);
        qunsetenv("SDL_DISKAUDIOFILE");
    }

    // SDL's disk driver writing to /dev/full fails at its first write, which SDL reports as a
    // device gone. A sound started there ends once, the loss is noticed again at the next load,
    // and nothing hangs or crashes.
    void deviceThatFailsForReal() {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/full");
        QWidget host;
        auto* player = new AudioPlayer(&host);
        QSignalSpy ended(player, &AudioPlayer::PlayEnd);
        qsizetype started = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            player->OpenFile(tone_);
            if (player->FileName() != tone_) continue;
            ++started;
            player->Play();
            QTRY_COMPARE(ended.count(), started);
            QVERIFY(player->State() != AudioPlayer::StatePlaying);
            player->setFileName(QString());
        }
        // A run in which the failing device never took a sound would have tested nothing.
        QVERIFY(started >= 1);
        // Once the mixer has let go of every voice no late end can come: exactly one per start.
        QTRY_COMPARE(AudioEngine::instance()->stats().liveVoices, std::size_t{0});
        QCOMPARE(ended.count(), started);
    }

    void noDeviceThenADeviceOnALaterOpenFile() {
        // A driver that does not exist stands for a machine without sound.
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        QWidget host;
        auto* player = new AudioPlayer(&host);
        QSignalSpy ended(player, &AudioPlayer::PlayEnd);
        AudioPlayer::Preload({tone_});
        player->OpenFile(tone_);
        QVERIFY(player->FileName() != tone_);
        player->Play();
        player->setPosition(0);
        player->Stop();
        QVERIFY(player->State() != AudioPlayer::StatePlaying);
        QCOMPARE(player->level(0), 0.0f);
        QVERIFY(!AudioEngine::instance()->deviceOpen());
        QTest::qWait(50);
        QCOMPARE(ended.count(), 0);

        qputenv("SDL_AUDIODRIVER", driver_);
        player->OpenFile(tone_);
        QCOMPARE(player->FileName(), tone_);
        QVERIFY(AudioEngine::instance()->deviceOpen());
        player->Play();
        QCOMPARE(player->State(), AudioPlayer::StatePlaying);
        QTRY_VERIFY(player->level(0) > 0.1f);
        QTRY_COMPARE(ended.count(), 1);
    }

    void deviceLostWhilePlaying() {
        QWidget host;
        auto* first = new AudioPlayer(&host);
        auto* second = new AudioPlayer(&host);
        auto* idle = new AudioPlayer(&host);
        QSignalSpy firstEnded(first, &AudioPlayer::PlayEnd);
        QSignalSpy secondEnded(second, &AudioPlayer::PlayEnd);
        QSignalSpy idleEnded(idle, &AudioPlayer::PlayEnd);
        for (AudioPlayer* player : {first, second}) {
            player->OpenFile(tone_);
            player->Play();
        }
        QTRY_VERIFY(first->level(0) > 0.1f);
        AudioEngine::instance()->forceDeviceRestart();
        QCOMPARE(firstEnded.count(), 1);
        QCOMPARE(secondEnded.count(), 1);
        QCOMPARE(idleEnded.count(), 0);
        QVERIFY(first->State() != AudioPlayer::StatePlaying);
        QVERIFY(!AudioEngine::instance()->deviceOpen());
        QCOMPARE(AudioEngine::instance()->stats().liveVoices, std::size_t{0});
        QTest::qWait(100);
        QCOMPARE(firstEnded.count(), 1);

        // The next OpenFile opens a device again and plays.
        idle->OpenFile(tone_);
        QCOMPARE(idle->FileName(), tone_);
        idle->Play();
        QCOMPARE(idle->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(idleEnded.count(), 1);
    }

    // --output keeps the name in a group of its own and the program starts with it; a device of
    // that name that does not exist leaves the default output playing.
    void outputChoiceKeptInAGroupOfItsOwn() {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        PlayerProcess program(config.path());
        QVERIFY(
            program.launch({QStringLiteral("--output"), QStringLiteral("Studio monitors")}, 5000));
        const QString file = program.settingsFile();
        auto stored = [&] {
            QSettings settings(file, QSettings::IniFormat);
            return settings.value(QStringLiteral("Output/Device")).toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringLiteral("Studio monitors"), 10000);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("UserPresets"));
        QVERIFY(!settings.contains(QStringLiteral("Device")));
        settings.endGroup();

        AudioEngine::configure({.outputDevice = QStringLiteral("Studio monitors")});
        QWidget host;
        auto* player = new AudioPlayer(&host);
        QSignalSpy ended(player, &AudioPlayer::PlayEnd);
        player->OpenFile(tone_);
        QCOMPARE(player->FileName(), tone_);
        player->Play();
        QTRY_COMPARE(ended.count(), 1);
        AudioEngine::configure({});
    }

    void engineLivesAsLongAsAPlayer() {
        {
            QWidget host;
            new AudioPlayer(&host);
            QVERIFY(AudioEngine::instance() != nullptr);
        }
        QVERIFY(AudioEngine::instance() == nullptr);
        AudioPlayer::Preload({tone_});  // without players: nothing to do, and no crash
    }
};

QTEST_MAIN(TestAudioDevice)
#include "test_audio_device.moc"
