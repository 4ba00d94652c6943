// The player slots: decoding by content, loading failures, the end of playback, restarts, a
// sound replaced on a busy slot, reading ahead and streaming. Real files decoded by libsndfile,
// real SDL output through its dummy driver (which runs the callback at real-time pace). What the
// mixer, the cache and the lock-free channels do on their own is tested directly, without a
// device, in test_mixer, test_sound_cache and test_lockfree.
#include "component/audio_engine.h"
#include "component/audio_player.h"
#include "support/fixtures.h"

#include <sndfile.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

#include <sys/stat.h>

using selvio::AudioEngine;
using selvio::AudioPlayer;
using namespace selvio::test;

namespace {

ToneParameters tone(int format, int rate, int channels, double seconds) {
    ToneParameters spec;
    spec.format = format;
    spec.sampleRate = rate;
    spec.channels = channels;
    spec.seconds = seconds;
    return spec;
}

}  // namespace

class TestAudioPlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> host_;
    AudioPlayer* player_ = nullptr;  // owned by host_

    QString path(const QString& name) const { return dir_.filePath(name); }
    AudioEngine& engine() const { return *AudioEngine::instance(); }
    int rate() const { return engine().stats().deviceFormat.rate; }

    // Lets the callback render at least this many more frames without running the event loop,
    // so whatever the audio thread reports in the meantime is still waiting to be handled.
    void renderWithoutEvents(double seconds) const {
        const auto target =
            engine().stats().renderedFrames + static_cast<std::uint64_t>(seconds * rate());
        while (engine().stats().renderedFrames < target)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Plays path on the player (as the window's PlayFile does) and checks it started.
    void start(const QString& file) {
        player_->OpenFile(file);
        QCOMPARE(player_->FileName(), file);
        player_->Play();
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init() {
        host_ = std::make_unique<QWidget>();
        player_ = new AudioPlayer(host_.get());
        engine().supply().setDecodeLimits({});
    }

    void cleanup() {
        host_.reset();
        player_ = nullptr;
    }

    void slotsAreClaimedLowestFirst() {
        auto* second = new AudioPlayer(host_.get());
        auto* third = new AudioPlayer(host_.get());
        QCOMPARE(player_->slot(), 0);
        QCOMPARE(second->slot(), 1);
        QCOMPARE(third->slot(), 2);
        delete second;
        auto* again = new AudioPlayer(host_.get());
        QCOMPARE(again->slot(), 1);
    }

    void formats_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        const int wav = SF_FORMAT_WAV;
        QTest::newRow("wav 8-bit mono") << "u8.wav" << (wav | SF_FORMAT_PCM_U8) << 22050 << 1;
        QTest::newRow("wav 16-bit stereo") << "s16.wav" << (wav | SF_FORMAT_PCM_16) << 44100 << 2;
        QTest::newRow("wav 16-bit mono") << "s16m.wav" << (wav | SF_FORMAT_PCM_16) << 44100 << 1;
        QTest::newRow("wav 24-bit stereo") << "s24.wav" << (wav | SF_FORMAT_PCM_24) << 48000 << 2;
        QTest::newRow("wav 32-bit int stereo")
            << "s32.wav" << (wav | SF_FORMAT_PCM_32) << 96000 << 2;
        QTest::newRow("wav 32-bit float mono")
            << "f32.wav" << (wav | SF_FORMAT_FLOAT) << 32000 << 1;
        QTest::newRow("wav 64-bit float stereo")
            << "f64.wav" << (wav | SF_FORMAT_DOUBLE) << 44100 << 2;
        QTest::newRow("wav odd rate 11025") << "odd.wav" << (wav | SF_FORMAT_PCM_16) << 11025 << 2;
        QTest::newRow("wav odd rate 37800") << "odd2.wav" << (wav | SF_FORMAT_PCM_16) << 37800 << 1;
        QTest::newRow("flac") << "tone.flac" << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 44100 << 2;
        QTest::newRow("flac 24-bit mono")
            << "tone24.flac" << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << 96000 << 1;
        QTest::newRow("ogg vorbis")
            << "tone.ogg" << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 44100 << 2;
        QTest::newRow("mp3") << "tone.mp3" << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << 44100
                             << 2;
        QTest::newRow("mp3 mono 22050")
            << "mono.mp3" << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << 22050 << 1;
        // The stock sounds end in .kfa: only the content tells what they are.
        QTest::newRow("wav named .kfa") << "00.kfa" << (wav | SF_FORMAT_PCM_16) << 44100 << 2;
        QTest::newRow("mp3 named .kfa")
            << "01.kfa" << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << 44100 << 2;
        QTest::newRow("flac named .kfa")
            << "02.kfa" << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 44100 << 2;
    }

    // Each format decodes to about its length at the device rate, is heard, and ends once.
    void formats() {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        const double seconds = 0.3;
        const QString file = path(name);
        QVERIFY(writeTone(file, tone(format, rate, channels, seconds)));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        // Lossy encoders add a little padding; the length is right within a few frames' worth.
        const double decoded =
            static_cast<double>(engine().stats().at(player_->slot()).loadedFrames) / this->rate();
        QVERIFY2(decoded > seconds * 0.95 && decoded < seconds + 0.08,
                 qPrintable(QString::number(decoded)));
        QTRY_VERIFY(player_->level(0) > 0.25f && player_->level(1) > 0.25f);
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(player_->State() != AudioPlayer::StatePlaying);
        QCOMPARE(player_->FileName(), file);  // the window empties it in its PlayEnd handler
    }

    void badFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << "missing.wav" << QByteArray() << false;
        QTest::newRow("empty") << "empty.kfa" << QByteArray() << true;
        QTest::newRow("text") << "notes.kfa"
                              << QByteArray("This is not a sound at all.\n").repeated(40) << true;
        QTest::newRow("zeros") << "zeros.wav" << QByteArray(4096, '\0') << true;
        QTest::newRow("riff without data")
            << "riff.wav" << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << true;
        // A header that claims 1 Hz would make one chunk of input convert to gigabytes.
        QTest::newRow("wav claiming 1 Hz") << "slow.wav" << wavHeaderedSilence(1, 5000) << true;
        QTest::newRow("wav claiming 100 MHz")
            << "fast.wav" << wavHeaderedSilence(100'000'000, 5000) << true;
    }

    // A 16-bit mono WAV of silence whose header gives the sample rate asked for.
    static QByteArray wavHeaderedSilence(quint32 rate, quint32 frames) {
        auto le32 = [](quint32 v) {
            QByteArray b(4, '\0');
            for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
            return b;
        };
        auto le16 = [&le32](quint32 v) { return le32(v).left(2); };
        const quint32 data = frames * 2;
        return "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
               le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data) +
               QByteArray(static_cast<int>(data), '\0');
    }

    // A named pipe is no sound file; opening it for reading would wait for a writer for ever.
    void fifoIsNoSound() {
        const QString fifo = path("pipe.wav");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        player_->OpenFile(fifo);
        QVERIFY(player_->FileName().isEmpty());
        AudioPlayer::Preload({fifo});
    }

    void badFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        const QString file = path(name);
        if (exists) QVERIFY(writeBytes(file, content));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        player_->OpenFile(file);
        QVERIFY(player_->FileName() != file);
        QVERIFY(player_->FileName().isEmpty());
        player_->Play();
        QVERIFY(player_->State() != AudioPlayer::StatePlaying);
        QCOMPARE(engine().stats().liveVoices, std::size_t{0});
        QTest::qWait(50);  // nothing may come from the event loop either
        QCOMPARE(ended.count(), 0);
    }

    void truncatedFile_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("bytes");
        QTest::newRow("wav cut in its header") << "wav" << 30;
        QTest::newRow("flac cut in its header") << "flac" << 20;
        QTest::newRow("ogg cut in its header") << "ogg" << 40;
    }

    void truncatedFile() {
        QFETCH(QString, format);
        QFETCH(int, bytes);
        const QString whole = path("whole." + format);
        const int sfFormat = format == "wav"    ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                             : format == "flac" ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                                : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        QVERIFY(writeTone(whole, tone(sfFormat, 44100, 2, 0.3)));
        const QString cut = path("cut." + format);
        QVERIFY(writeTruncated(whole, cut, bytes));
        player_->OpenFile(cut);
        QVERIFY(player_->FileName() != cut);
        player_->Play();
        QVERIFY(player_->State() != AudioPlayer::StatePlaying);
    }

    // A file cut in the middle of its samples still plays what it holds, and ends once.
    void fileCutInItsSamplesPlaysWhatItHolds() {
        const QString whole = path("long.wav");
        QVERIFY(writeWav(whole, 0.4));
        const QString cut = path("half.wav");
        QVERIFY(writeTruncated(whole, cut, 44 + 44100 * 4 / 10));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(cut);
        QTRY_COMPARE(ended.count(), 1);
    }

    void stopGivesExactlyOnePlayEnd() {
        const QString file = path("stop.wav");
        QVERIFY(writeWav(file, 0.5));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        QTRY_VERIFY(player_->level(0) > 0.1f);
        player_->Stop();
        QVERIFY(player_->State() != AudioPlayer::StatePlaying);
        QTRY_COMPARE(ended.count(), 1);
        // Past the point where the sound would have ended by itself: still one.
        renderWithoutEvents(0.6);
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        // The faded voice was handed back: nothing of it stays alive.
        QTRY_COMPARE(engine().stats().liveVoices, std::size_t{0});
        // Stopping again, with nothing playing, reports nothing.
        player_->Stop();
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
    }

    void positionZeroRestartsFromTheStart() {
        const QString file = path("restart.wav");
        QVERIFY(writeWav(file, 0.5));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        QTRY_VERIFY(engine().stats().at(player_->slot()).firstSoundNs != 0);
        renderWithoutEvents(0.3);
        player_->setPosition(0);
        // A new run from the start: its first sound is measured afresh.
        QCOMPARE(engine().stats().at(player_->slot()).firstSoundNs, std::int64_t{0});
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        QTRY_VERIFY(engine().stats().at(player_->slot()).firstSoundNs != 0);
        // That the whole sound is heard again from its start is the mixer's (a direct test).
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(player_->FileName(), file);
    }

    // The end of the first run reaches the GUI thread only after the restart: it is stale, and
    // the slot goes on playing until the restarted run ends.
    void staleEndNeverFreesARestartedSlot() {
        const QString file = path("stale.wav");
        QVERIFY(writeWav(file, 0.15));
        int ends = 0;
        // As the window does: an end frees the slot.
        connect(player_, &AudioPlayer::PlayEnd, player_, [this, &ends] {
            ++ends;
            player_->setFileName(QString());
        });
        start(file);
        renderWithoutEvents(0.3);  // the first run ended on the audio thread; its event waits
        player_->setPosition(0);
        QCoreApplication::processEvents();
        QCOMPARE(ends, 0);
        QCOMPARE(player_->FileName(), file);
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(ends, 1);
        QVERIFY(player_->FileName().isEmpty());
        QVERIFY(player_->State() != AudioPlayer::StatePlaying);
    }

    void staleEndAfterStopAndPlayAgain() {
        const QString file = path("again.wav");
        QVERIFY(writeWav(file, 0.3));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        player_->Stop();
        player_->Play();  // before the Stop's end was reported
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(ended.count(), 1);  // the stopped run
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(ended.count(), 2);  // the second run, at its end
    }

    // All slots busy: the new file loads over the chosen slot. The old sound's end is handled
    // before OpenFile returns, while FileName still names the old file, and its own end from the
    // audio thread is stale afterwards.
    void openOverBusySlotWithAGoodFile() {
        const QString oldFile = path("old.wav");
        const QString newFile = path("new.wav");
        QVERIFY(writeWav(oldFile, 0.25));
        QVERIFY(writeWav(newFile, 0.6, 660.0));
        QStringList seen;
        connect(player_, &AudioPlayer::PlayEnd, player_, [this, &seen] {
            seen << player_->FileName();
            player_->setFileName(QString());
        });
        start(oldFile);
        QTRY_VERIFY(player_->level(0) > 0.1f);
        player_->OpenFile(newFile);
        QCOMPARE(seen, QStringList{oldFile});
        QCOMPARE(player_->FileName(), newFile);
        player_->Play();
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        // Beyond the old sound's own end: the slot still plays the new one.
        renderWithoutEvents(0.3);
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), newFile);
    }

    void openOverBusySlotWithABadFile() {
        const QString file = path("keeps.wav");
        QVERIFY(writeWav(file, 0.4));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        player_->OpenFile(path("nothing-here.wav"));
        QCOMPARE(ended.count(), 0);
        QCOMPARE(player_->FileName(), file);
        QCOMPARE(player_->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(ended.count(), 1);
    }

    // A stopped slot whose end is not reported yet, loaded again: its end is reported once,
    // before the new file takes the slot.
    void openOverStoppedSlotReportsItsEndOnce() {
        const QString a = path("a.wav");
        const QString b = path("b.wav");
        QVERIFY(writeWav(a, 0.3));
        QVERIFY(writeWav(b, 0.2));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(a);
        player_->Stop();
        player_->OpenFile(b);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(player_->FileName(), b);
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
    }

    void emptyingTheSlotSilencesItWithoutPlayEnd() {
        const QString file = path("close.wav");
        QVERIFY(writeWav(file, 0.3));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        // The close sequence: Stop, then an empty FileName.
        player_->Stop();
        player_->setFileName(QString());
        QVERIFY(player_->FileName().isEmpty());
        QCOMPARE(player_->State(), AudioPlayer::StateStopped);
        renderWithoutEvents(0.4);
        QTest::qWait(50);
        QCOMPARE(ended.count(), 0);
        QTRY_COMPARE(engine().stats().liveVoices, std::size_t{0});
    }

    void preloadFillsTheCache() {
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            files << path(QString("pre%1.kfa").arg(i));
            QVERIFY(writeWav(files.last(), 0.2 + 0.1 * i));
        }
        files << path("absent.kfa");
        AudioPlayer::Preload(files);
        QTRY_VERIFY(engine().stats().supply.idle && engine().stats().supply.cachedCount >= 4);
        for (int i = 0; i < 4; ++i) QVERIFY(engine().supply().cache().fresh(files[i]));
        QVERIFY(engine().stats().supply.cacheBytes > 0);
    }

    // A long file keeps only its head in memory; the rest streams, and the whole of it plays.
    void longFileStreams() {
        engine().supply().setDecodeLimits({0.5, 0.2});
        const QString file = path("long.flac");
        QVERIFY(writeTone(file, tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 1.5)));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        QVERIFY(engine().stats().at(player_->slot()).loadedStreamed);
        const double head =
            static_cast<double>(engine().stats().at(player_->slot()).loadedFrames) / rate();
        QVERIFY(head < 0.25);
        const auto startedAt = engine().stats().renderedFrames;
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 10000);
        QVERIFY(engine().stats().renderedFrames - startedAt >=
                static_cast<std::uint64_t>(1.45 * rate()));
        QTRY_COMPARE(engine().stats().liveVoices, std::size_t{0});
    }

    void streamedFileRestartsAndStops() {
        engine().supply().setDecodeLimits({0.5, 0.2});
        const QString file = path("long2.wav");
        QVERIFY(writeWav(file, 1.5));
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        start(file);
        renderWithoutEvents(0.4);
        player_->setPosition(0);
        renderWithoutEvents(0.4);
        player_->Stop();
        QTRY_COMPARE(ended.count(), 1);
        QTRY_COMPARE(engine().stats().liveVoices, std::size_t{0});
    }
};

QTEST_MAIN(TestAudioPlayer)
#include "test_audio_player.moc"
