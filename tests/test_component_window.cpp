// The component as the main window drives it: a press plays on a free slot and the end frees
// it; a press on a busy button restarts it; a fifth sound replaces the slot chosen last, and the
// replaced button's frame turns black at once because its end is handled within OpenFile.
#include "app/main_window.h"
#include "component/audio_engine.h"
#include "support/fixtures.h"
#include "support/studio.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using selvio::AudioPlayer;
using selvio::frmStudio;
using namespace selvio::test;

class TestComponentWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<frmStudio> window_;

    QString stock(int i) const { return dir_.path() + QString("/db/%1.kfa").arg(i, 2, 10, QLatin1Char('0')); }

    // PlayFile has the sound read off the GUI thread; on a busy machine the start may come later.
    void playFile(int i) {
        window_->PlayFile(static_cast<std::int16_t>(i));
        QTRY_VERIFY(!selvio::AudioEngine::instance()->preparing());
    }

private slots:
    void initTestCase() {
        useTestSettingsFolder();
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath("db"));
        for (int i = 0; i < 14; ++i) QVERIFY(writeWav(stock(i), i < 5 ? 1.0 : 0.25, 300.0 + 40.0 * i));
    }

    void init() { window_ = std::make_unique<frmStudio>(dir_.path()); }
    void cleanup() { window_.reset(); }

    void pressPlaysAndTheEndFreesTheSlot() {
        playFile(7);
        QCOMPARE(window_->MMA(0)->FileName(), stock(7));
        QCOMPARE(window_->MMA(0)->State(), AudioPlayer::StatePlaying);
        QTRY_COMPARE(window_->shPlay(7)->borderColor(), 255);
        QTRY_VERIFY(window_->MMA(0)->FileName().isEmpty());
        QCOMPARE(window_->shPlay(7)->borderColor(), 0);
    }

    void stopPressFreesTheSlot() {
        playFile(0);
        QTRY_COMPARE(window_->shPlay(0)->borderColor(), 255);
        window_->lblStop_MouseDown(0, 1);
        QTRY_VERIFY(window_->MMA(0)->FileName().isEmpty());
        QCOMPARE(window_->shPlay(0)->borderColor(), 0);
        QVERIFY(window_->MMA(0)->State() != AudioPlayer::StatePlaying);
    }

    void fifthSoundReplacesTheLastSlotAndBlackensItsFrame() {
        for (int i = 0; i < 4; ++i) playFile(static_cast<std::int16_t>(i));
        for (int k = 0; k < 4; ++k) QCOMPARE(window_->MMA(k)->FileName(), stock(k));
        QTRY_COMPARE(window_->shPlay(3)->borderColor(), 255);
        playFile(4);
        QCOMPARE(window_->MMA(3)->FileName(), stock(4));
        QCOMPARE(window_->MMA(3)->State(), AudioPlayer::StatePlaying);
        QCOMPARE(window_->shPlay(3)->borderColor(), 0);
        QTRY_COMPARE(window_->shPlay(4)->borderColor(), 255);
        // The replaced sound's own end, later, is stale: slot 3 goes on with button 4.
        QTest::qWait(300);
        QCOMPARE(window_->MMA(3)->FileName(), stock(4));
        for (int k = 0; k < 4; ++k) window_->MMA(k)->Stop();
        for (int k = 0; k < 4; ++k) QTRY_VERIFY(window_->MMA(k)->FileName().isEmpty());
    }

    void secondPressRestarts() {
        playFile(2);
        playFile(2);
        QCOMPARE(window_->MMA(0)->FileName(), stock(2));
        QVERIFY(window_->MMA(1)->FileName().isEmpty());
        QCOMPARE(window_->MMA(0)->State(), AudioPlayer::StatePlaying);
        window_->MMA(0)->Stop();
        QTRY_VERIFY(window_->MMA(0)->FileName().isEmpty());
    }

    void closingStopsAndEmptiesEverySlot() {
        playFile(1);
        playFile(9);
        window_->close();
        for (int k = 0; k < 4; ++k) {
            QVERIFY(window_->MMA(k)->FileName().isEmpty());
            QVERIFY(window_->MMA(k)->State() != AudioPlayer::StatePlaying);
        }
    }
};

QTEST_MAIN(TestComponentWindow)
#include "test_component_window.moc"
