// The window as a controller's cart wall, over SDL's dummy device (which asks for audio at the
// pace of a real one): a fade keeps the STOP overlay until the fade has been heard out, a press
// on a fading button restarts it, a STOP press can fade when set to, a start can be placed on a
// time to come, and each playing slot tells its time.
#include "app/studio_cart_wall.h"
#include "base/steady_clock.h"
#include "component/audio_engine.h"
#include "support/studio.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <optional>
#include <vector>

using namespace selvio;
using namespace selvio::test;

class StudioWallTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StudioFixture> studio_;

    static int slotOf(const frmStudio& window, int button) {
        for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
            if (window.buttonOfSlot(slot) == button) return slot;
        }
        return -1;
    }
    // Presses the stock button through the wall; its slot once it plays.
    static int pressAndWait(frmStudio& window, StudioCartWall& wall, int button = 2) {
        wall.press(button, remote::Origin::Osc);
        if (!QTest::qWaitFor([&] { return wall.playing(button); })) return -1;
        return slotOf(window, button);
    }

private slots:
    void initTestCase() { useTestSettingsFolder(); }
    void init() { studio_ = std::make_unique<StudioFixture>(3.0); }
    void cleanup() { studio_.reset(); }

    // A fade of the slot (a controller's, or a STOP press set to fade) leaves the overlay shown
    // while the fade is heard and hides it once the fade has ended; far sooner than the sound's
    // own end.
    void fadeEndsThePlaybackWhenHeard_data() {
        QTest::addColumn<bool>("byStopPress");
        QTest::newRow("controller's fade") << false;
        QTest::newRow("STOP press set to fade") << true;
    }
    void fadeEndsThePlaybackWhenHeard() {
        QFETCH(bool, byStopPress);
        constexpr double kFade = 0.4;
        frmStudio& window = studio_->openWindow();
        StudioCartWall wall(window);
        const int slot = pressAndWait(window, wall);
        QVERIFY(slot >= 0);
        QElapsedTimer sinceFade;
        sinceFade.start();
        if (byStopPress) {
            window.setStopFadeSeconds(kFade);
            window.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
        } else {
            wall.fade(slot, kFade);
        }
        QTest::qWait(static_cast<int>(kFade * 500));
        // Mid-fade (unless a loaded machine slept past it): still shown, still playing.
        if (sinceFade.elapsed() < static_cast<qint64>(kFade * 900)) {
            QVERIFY(!window.lblStop(slot)->isHidden());
            QVERIFY(wall.playing(2));
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.lblStop(slot)->isHidden(), 2000);
        QCOMPARE_GE(sinceFade.elapsed(), static_cast<qint64>(kFade * 1000) - 5);
        QTRY_VERIFY(!wall.playing(2));
    }

    // A press on the fading button restarts it at full level: it plays on past the fade.
    void pressOnAFadingButtonRestartsIt() {
        frmStudio& window = studio_->openWindow();
        StudioCartWall wall(window);
        const int slot = pressAndWait(window, wall);
        QVERIFY(slot >= 0);
        wall.fade(slot, 0.3);
        QTest::qWait(100);
        QElapsedTimer sincePress;
        sincePress.start();
        wall.press(2, remote::Origin::Mouse);
        // Past the fade's end: the restarted run plays on, counted from the restart (the first
        // run began at least 100 ms before it).
        QTest::qWait(400);
        QVERIFY(!window.lblStop(slot)->isHidden());
        QCOMPARE(window.MMA(slot)->State(), AudioPlayer::StatePlaying);
        QCOMPARE_LE(window.MMA(slot)->heardSeconds().value_or(9.0),
                    static_cast<double>(sincePress.elapsed()) / 1000.0 + 0.05);
    }

    // A start placed on a time to come: nothing is heard before it, the run counts its heard
    // time from it.
    void startOnATimeToCome() {
        frmStudio& window = studio_->openWindow();
        StudioCartWall wall(window);
        // The device runs first, so its clock is known.
        const int first = pressAndWait(window, wall, 5);
        QVERIFY(first >= 0);
        const std::int64_t at = steadyNowNs() + 300'000'000;
        wall.pressAt(2, at);
        QTRY_VERIFY(wall.playing(2));
        const int slot = slotOf(window, 2);
        const AudioEngine* engine = AudioEngine::instance();
        QVERIFY(engine != nullptr);
        QTRY_VERIFY(engine->stats().at(slot).firstSoundNs != 0);
        // The first sound leaves the mixer no sooner than a device buffer before its time.
        QCOMPARE_GE(engine->stats().at(slot).firstSoundNs, at - 50'000'000);
        QTRY_VERIFY(window.MMA(slot)->heardSeconds().value_or(0.0) > 0.1);
        const double heard = *window.MMA(slot)->heardSeconds();
        const double sinceAt = static_cast<double>(steadyNowNs() - at) / 1e9;
        QVERIFY2(std::abs(heard - sinceAt) < 0.03, qPrintable(QString::number(heard - sinceAt)));
    }

    // "Stop everything, then the jingle on the hour", in one bundle: the stop that runs at the
    // hour stops what played before, not the jingle placed on that very time.
    void stopAtTheTimeOfAScheduledStartSparesIt() {
        frmStudio& window = studio_->openWindow();
        StudioCartWall wall(window);
        QVERIFY(pressAndWait(window, wall, 5) >= 0);
        const std::int64_t at = steadyNowNs() + 300'000'000;
        wall.pressAt(2, at);
        // Read, and waiting for its time.
        QTRY_VERIFY(!window.pressPreparing(2));
        QVERIFY(QTest::qWaitFor([&] { return steadyNowNs() >= at; }));
        if (steadyNowNs() - at > 40'000'000) QSKIP("the machine is too loaded to stop on time");
        wall.stopAll();
        QTRY_VERIFY(!wall.playing(5));
        // Shown from its time on (the stop may have come a moment before the start was shown),
        // and not stopped once shown.
        QTRY_VERIFY(wall.playing(2));
        QTest::qWait(200);
        QVERIFY(wall.playing(2));
    }

    // A start on the second over a full wall: until its time the wall shows and plays what it
    // did (the sound it replaces heard, that sound's overlay, State, frame and play state); at its
    // time, all at once, the new button's overlay and meter, red frame, State and play state.
    void scheduledStartIsShownWhenHeard() {
        frmStudio& window = studio_->openWindow();
        window.show();
        StudioCartWall wall(window);
        for (int button = 0; button < frmStudio::kSlots; ++button)
            QCOMPARE(pressAndWait(window, wall, button), button);
        const int slot = window.CurrentPlayer;
        const AudioEngine* engine = AudioEngine::instance();
        QVERIFY(engine != nullptr);
        QTRY_COMPARE(window.shPlay(slot)->borderColor(), 0x000000FF);
        QSignalSpy states(&wall, &remote::CartWall::playStateChanged);
        const std::int64_t at = steadyNowNs() + 600'000'000;
        wall.pressAt(5, at);

        // What the operator and the controllers are shown, looked at every few milliseconds.
        struct Look {
            std::int64_t ns = 0;
            bool overlayOverNew = false;
            bool meterUnderNew = false;
            bool frameRed = false;
            bool stateShown = false;  // the slot's polled State, and the play state sent out
            bool oldShown = false;    // the replaced button's overlay, frame and play state
            float level = 0.0f;       // of the slot's mix as the mixer renders it
        };
        const HotSpot* fresh = window.imgButton(5);
        const HotSpot* old = window.imgButton(slot);
        std::vector<Look> looks;
        while (steadyNowNs() < at + 300'000'000) {
            Look look;
            look.ns = steadyNowNs();
            const Label* stop = window.lblStop(slot);
            look.overlayOverNew = !stop->isHidden() && stop->Left() == fresh->Left();
            look.meterUnderNew =
                !window.MMX1(slot)->isHidden() && window.MMX1(slot)->Left() == fresh->Left();
            look.frameRed = window.shPlay(5)->borderColor() == 0x000000FF;
            look.stateShown = wall.playing(5) &&
                              window.lblPlaystate(slot)->caption() == QStringLiteral("6") &&
                              window.buttonOfSlot(slot) == 5;
            look.oldShown = !stop->isHidden() && stop->Left() == old->Left() &&
                            wall.playing(slot) && window.buttonOfSlot(slot) == slot &&
                            window.shPlay(slot)->borderColor() == 0x000000FF;
            look.level = window.MMA(slot)->level(0);
            looks.push_back(look);
            QTest::qWait(3);
        }
        const std::int64_t lead = engine->stageLeadNs();
        qInfo("the start handed to the mixer %.1f ms ahead of its time",
              static_cast<double>(lead) / 1e6);
        const auto msBefore = [at](const Look& look) {
            return QString::number(static_cast<double>(at - look.ns) / 1e6) +
                   QStringLiteral(" ms before its time");
        };
        std::optional<std::int64_t> shownNs;
        for (const Look& look : looks) {
            const bool any =
                look.overlayOverNew || look.meterUnderNew || look.frameRed || look.stateShown;
            if (look.ns < at) {
                QVERIFY2(!any, qPrintable(msBefore(look)));
                QVERIFY(look.oldShown);
                // Heard until the mixer must be handed the start (the old way: 250 ms early).
                if (look.ns > at - 150'000'000 && look.ns < at - lead - 5'000'000)
                    QVERIFY2(look.level > 0.0f, qPrintable(msBefore(look)));
            } else if (any && !shownNs) {
                shownNs = look.ns;
                QVERIFY(look.overlayOverNew && look.meterUnderNew && look.frameRed &&
                        look.stateShown);
            }
        }
        QVERIFY(shownNs.has_value());
        qInfo("shown %.1f ms after its time", static_cast<double>(*shownNs - at) / 1e6);
        // Within a screen refresh on an idle machine; a loaded one may run the timer late.
        QCOMPARE_LE(*shownNs - at, 100'000'000);
        QTRY_VERIFY(engine->stats().at(slot).firstSoundNs != 0);
        QCOMPARE_GE(engine->stats().at(slot).firstSoundNs, at - lead);
        // The controllers heard of the old button's end and the new one's start, once each.
        QCOMPARE(states.count(), 2);
    }

    // Each playing slot tells its time ten times a second, the seconds heard rising and those
    // left falling, and once more with none left at its end.
    void slotTimeCountsDown() {
        frmStudio& window = studio_->openWindow();
        StudioCartWall wall(window);
        QSignalSpy times(&wall, &remote::CartWall::slotTime);
        const int slot = pressAndWait(window, wall);
        QVERIFY(slot >= 0);
        QTest::qWait(500);
        window.lblStop_MouseDown(static_cast<std::int16_t>(slot), kLeftMouseButton);
        QTRY_VERIFY(!wall.playing(2));
        QTRY_VERIFY(!times.isEmpty() && times.last().at(3).toDouble() == 0.0);
        QCOMPARE_GE(times.size(), 4);
        double heard = -1.0;
        double left = 4.0;
        for (int i = 0; i + 1 < times.size(); ++i) {
            QCOMPARE(times.at(i).at(0).toInt(), slot);
            QCOMPARE(times.at(i).at(1).toInt(), 2);
            QCOMPARE_GE(times.at(i).at(2).toDouble(), heard);
            QCOMPARE_LE(times.at(i).at(3).toDouble(), left);
            heard = times.at(i).at(2).toDouble();
            left = times.at(i).at(3).toDouble();
        }
        QVERIFY(heard > 0.2 && left < 2.9 && left > 0.0);
    }
};

QTEST_MAIN(StudioWallTest)
#include "test_studio_wall.moc"
