// The level meter: it follows its own slot's output on both channels while shown and playing,
// paints its red bevel and bars, and samples nothing while its slot is silent.
#include "component/audio_player.h"
#include "component/level_meter.h"
#include "support/fixtures.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using selvio::AudioPlayer;
using selvio::LevelMeter;
using namespace selvio::test;

class TestAudioMeter : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> host_;
    AudioPlayer* player_ = nullptr;
    AudioPlayer* other_ = nullptr;
    LevelMeter* meter_ = nullptr;

    QString tone(const QString& name, double seconds) {
        const QString file = dir_.filePath(name);
        return writeWav(file, seconds) ? file : QString();
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void init() {
        host_ = std::make_unique<QWidget>();
        host_->resize(300, 100);
        meter_ = new LevelMeter(host_.get());
        meter_->setGeometry(10, 10, 131, 19);
        player_ = new AudioPlayer(host_.get());
        other_ = new AudioPlayer(host_.get());
        meter_->setPlayer(player_);
        host_->show();
        QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    }

    void cleanup() { host_.reset(); }

    void followsItsSlotWhilePlaying() {
        QVERIFY(!meter_->sampling());
        const QString file = tone("meter.wav", 0.5);
        QSignalSpy ended(player_, &AudioPlayer::PlayEnd);
        player_->OpenFile(file);
        player_->Play();
        QVERIFY(meter_->sampling());
        QTRY_VERIFY(meter_->shownLevel(0) > 0.5f && meter_->shownLevel(1) > 0.5f);
        QTRY_COMPARE(ended.count(), 1);
        // Silence: the bars fall back and the meter stops sampling.
        QTRY_VERIFY(!meter_->sampling());
        QCOMPARE(meter_->shownLevel(0), 0.0f);
        QCOMPARE(meter_->shownLevel(1), 0.0f);
    }

    void ignoresOtherSlots() {
        const QString file = tone("other.wav", 0.3);
        QSignalSpy ended(other_, &AudioPlayer::PlayEnd);
        other_->OpenFile(file);
        other_->Play();
        QTRY_VERIFY(other_->level(0) > 0.1f);
        QVERIFY(!meter_->sampling());
        QCOMPARE(meter_->shownLevel(0), 0.0f);
        QTRY_COMPARE(ended.count(), 1);
    }

    void hiddenMeterDoesNotSample() {
        meter_->hide();
        const QString file = tone("hidden.wav", 0.3);
        player_->OpenFile(file);
        player_->Play();
        QVERIFY(!meter_->sampling());
        // Shown while the player plays (as the window lays it over the button): it wakes.
        meter_->show();
        QVERIFY(meter_->sampling());
        player_->Stop();
        QTRY_VERIFY(!meter_->sampling());
    }

    void paintsBevelAndBars() {
        const QString file = tone("paint.wav", 0.6);
        player_->OpenFile(file);
        player_->Play();
        QTRY_VERIFY(meter_->shownLevel(0) > 0.5f);
        const QImage image = meter_->grab().toImage();
        const QColor red(255, 0, 0);
        for (const QPoint& p :
             {QPoint(0, 0), QPoint(2, 2), QPoint(130, 18), QPoint(65, 1), QPoint(1, 9)})
            QCOMPARE(image.pixelColor(p), red);
        // Both bars start at the left in Bar1Color (0x0000C000: dark green).
        const QColor bar(0, 0xC0, 0);
        QCOMPARE(image.pixelColor(5, 6), bar);
        QCOMPARE(image.pixelColor(5, 12), bar);
        // The far right of the bars is not reached by a tone at half scale.
        QCOMPARE(image.pixelColor(126, 6), QColor(Qt::black));
        player_->Stop();
    }
};

QTEST_MAIN(TestAudioMeter)
#include "test_audio_meter.moc"
