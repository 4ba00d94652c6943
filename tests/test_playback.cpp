// Presses that start sounds: the slot a sound goes to, restart, replacement of the slot chosen
// last, missing files, user buttons; then the stop press, the end of playback and the poll.

#include "app/main_window.h"
#include "component/audio_engine.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/studio.h"
#include "userbuttons/button_editor.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace selvio;
using selvio::test::StudioFixture;

namespace {

constexpr std::int32_t kRed = 0x000000FF;

void press(frmStudio& w, int button, Qt::MouseButton mouse = Qt::LeftButton) {
    test::pressAt(w, test::centreOf(w.imgButton(button)), mouse);
}

void waitForTick(frmStudio& w) {
    QSignalSpy tick(w.Timer1, &QTimer::timeout);
    QVERIFY(tick.wait(1000));
}

// Counts the paints of one element.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstPressOnStockButton();
    void slotChoice_data();
    void slotChoice();
    void secondPressRestartsItsSlot();
    void fifthPressReplacesSlotChosenLast();
    void failedLoadOverFourBusySlotsKeepsTheOldSound();
    void missingStockFileDoesNothingVisible();
    void userButtonWithAndWithoutFile();
    void pathTestIsExactAndCaseSensitive();
    void twoUserButtonsWithOneFileShareASlot();

    void stopByOverlay_data();
    void stopByOverlay();
    void naturalEndFreesTheSlot();
    void userButtonEndHasNoFrame();
    void playEndForSlotThatNeverPlayed();
    void restartLeavesOverlayMeterAndFrame();
    void pollPaintsAFrameRedOncePerSound();

private:
    std::unique_ptr<StudioFixture> fixture_;
    QString shortSound_;
};

void PlaybackTest::init() {
    fixture_ = std::make_unique<StudioFixture>(4.0);
    shortSound_ = fixture_->folder() + QStringLiteral("/short one.wav");
    QVERIFY(test::writeWav(shortSound_, 1.0, 660.0));
    frmStudio& w = fixture_->openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

void PlaybackTest::cleanup() { fixture_.reset(); }

void PlaybackTest::firstPressOnStockButton() {
    frmStudio& w = fixture_->window();
    press(w, 3);
    QCOMPARE(w.MMA(0)->FileName(), fixture_->stockPath(3));
    QCOMPARE(w.MMA(0)->State(), AudioPlayer::StatePlaying);
    QCOMPARE(w.MMA(0)->tag(), QStringLiteral("3"));
    QCOMPARE(w.CurrentPlayer, 0);
    const HotSpot* button = w.imgButton(3);
    QCOMPARE(w.lblStop(0)->Left(), button->Left());
    QCOMPARE(w.lblStop(0)->Top(), button->Top());
    QCOMPARE(w.lblStop(0)->Width(), 615.0f);
    QCOMPARE(w.lblStop(0)->tag(), fixture_->stockPath(3));
    QVERIFY(w.lblStop(0)->isVisible());
    QCOMPARE(w.MMX1(0)->Left(), button->Left());
    QCOMPARE(w.MMX1(0)->Top(), button->Top() + button->Height() - 100.0f);
    QCOMPARE(w.MMX1(0)->Width(), button->Width());
    QCOMPARE(w.MMX1(0)->Height(), 285.0f);
    QVERIFY(w.MMX1(0)->isVisible());
    for (int k = 1; k < 4; ++k) QVERIFY(w.MMA(k)->FileName().isEmpty());
}

// Buttons 0..3 fill slots 0..3; the slots not listed as busy are stopped; button 8 then goes to
// the expected slot.
void PlaybackTest::slotChoice_data() {
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<int>("expected");
    QTest::newRow("all free") << QList<int>{} << 0;
    QTest::newRow("slot 0 busy") << QList<int>{0} << 1;
    QTest::newRow("slots 0, 2, 3 busy") << QList<int>{0, 2, 3} << 1;
    QTest::newRow("slots 1, 2, 3 busy") << QList<int>{1, 2, 3} << 0;
    QTest::newRow("slots 0, 1 busy") << QList<int>{0, 1} << 2;
    QTest::newRow("all busy: the slot chosen last") << QList<int>{0, 1, 2, 3} << 3;
}

void PlaybackTest::slotChoice() {
    QFETCH(QList<int>, busy);
    QFETCH(int, expected);
    frmStudio& w = fixture_->window();
    for (int b = 0; b < 4; ++b) press(w, b);
    for (int k = 0; k < 4; ++k) QCOMPARE(w.MMA(k)->FileName(), fixture_->stockPath(k));
    for (int k = 0; k < 4; ++k) {
        if (!busy.contains(k)) w.MMA(k)->Stop();
    }
    for (int k = 0; k < 4; ++k) QTRY_COMPARE(w.MMA(k)->FileName().isEmpty(), !busy.contains(k));
    press(w, 8);
    QCOMPARE(w.CurrentPlayer, expected);
    QCOMPARE(w.MMA(expected)->FileName(), fixture_->stockPath(8));
    QCOMPARE(w.MMA(expected)->tag(), QStringLiteral("8"));
}

void PlaybackTest::secondPressRestartsItsSlot() {
    frmStudio& w = fixture_->window();
    press(w, 5);
    press(w, 6);
    const QRect overlay = w.lblStop(0)->geometry();
    press(w, 5);
    QCOMPARE(w.MMA(0)->FileName(), fixture_->stockPath(5));
    QCOMPARE(w.MMA(0)->State(), AudioPlayer::StatePlaying);
    QCOMPARE(w.MMA(1)->FileName(), fixture_->stockPath(6));
    QVERIFY(w.MMA(2)->FileName().isEmpty());
    QCOMPARE(w.CurrentPlayer, 1);
    QCOMPARE(w.lblStop(0)->geometry(), overlay);
    QVERIFY(w.lblStop(0)->isVisible());
}

void PlaybackTest::fifthPressReplacesSlotChosenLast() {
    frmStudio& w = fixture_->window();
    for (int b = 0; b < 4; ++b) press(w, b);
    waitForTick(w);
    QCOMPARE(w.shPlay(3)->borderColor(), kRed);
    press(w, 4);
    QCOMPARE(w.CurrentPlayer, 3);
    QCOMPARE(w.MMA(3)->FileName(), fixture_->stockPath(4));
    QCOMPARE(w.MMA(3)->tag(), QStringLiteral("4"));
    QCOMPARE(w.lblStop(3)->Left(), w.imgButton(4)->Left());
    QCOMPARE(w.lblStop(3)->Top(), w.imgButton(4)->Top());
    QCOMPARE(w.lblStop(3)->tag(), fixture_->stockPath(4));
    QVERIFY(w.lblStop(3)->isVisible());
    QCOMPARE(w.MMX1(3)->Left(), w.imgButton(4)->Left());
    QVERIFY(w.MMX1(3)->isVisible());
    // The replaced sound has ended: its button's frame does not stay red.
    QCOMPARE(w.shPlay(3)->borderColor(), 0);
    waitForTick(w);
    QCOMPARE(w.shPlay(3)->borderColor(), 0);
    QCOMPARE(w.shPlay(4)->borderColor(), kRed);
    for (int k = 0; k < 3; ++k) QCOMPARE(w.MMA(k)->FileName(), fixture_->stockPath(k));

    // The replaced sound fades out on a voice of its own. Once the engine has let that voice go,
    // the voice's late end has been handled, and it changed nothing: slot 3 goes on with button 4.
    const AudioEngine* engine = AudioEngine::instance();
    QVERIFY(engine != nullptr);
    QTRY_COMPARE(engine->stats().liveVoices, std::size_t{4});
    QCOMPARE(w.MMA(3)->FileName(), fixture_->stockPath(4));
    QCOMPARE(w.MMA(3)->State(), AudioPlayer::StatePlaying);
    QCOMPARE(w.buttonOfSlot(3), 4);
    QVERIFY(w.lblStop(3)->isVisible());
    QCOMPARE(w.shPlay(4)->borderColor(), kRed);
}

// Every slot busy and the new file does not load: the slot chosen last keeps its sound, and its
// overlay and frame stay with the old button.
void PlaybackTest::failedLoadOverFourBusySlotsKeepsTheOldSound() {
    frmStudio& w = fixture_->window();
    for (int b = 0; b < 4; ++b) press(w, b);
    waitForTick(w);
    const QString broken = fixture_->folder() + QStringLiteral("/broken.wav");
    QVERIFY(test::writeBytes(broken, QByteArray("not a sound at all").repeated(20)));
    w.setUserSoundPath(0, broken);
    press(w, 14);
    QCOMPARE(w.CurrentPlayer, 3);
    QCOMPARE(w.MMA(3)->FileName(), fixture_->stockPath(3));
    QCOMPARE(w.MMA(3)->State(), AudioPlayer::StatePlaying);
    QCOMPARE(w.buttonOfSlot(3), 3);
    QVERIFY(w.lblStop(3)->isVisible());
    QCOMPARE(w.lblStop(3)->Left(), w.imgButton(3)->Left());
    QCOMPARE(w.stopPath(3), fixture_->stockPath(3));
    waitForTick(w);
    QCOMPARE(w.shPlay(3)->borderColor(), kRed);
}

void PlaybackTest::missingStockFileDoesNothingVisible() {
    frmStudio& w = fixture_->window();
    press(w, 0);
    // A read-ahead that opened the file before it went would still hand its sound to the press.
    QTRY_VERIFY(AudioEngine::instance()->stats().supply.idle);
    QVERIFY(QFile::remove(fixture_->stockPath(7)));
    press(w, 7);
    QCOMPARE(w.CurrentPlayer, 1);  // the free slot that was tried
    QVERIFY(w.MMA(1)->FileName().isEmpty());
    QVERIFY(w.MMA(1)->tag().isEmpty());
    QVERIFY(!w.lblStop(1)->isVisible());
    QVERIFY(!w.MMX1(1)->isVisible());
    waitForTick(w);
    QCOMPARE(w.shPlay(7)->borderColor(), 0);
    QCOMPARE(w.MMA(0)->FileName(), fixture_->stockPath(0));
}

void PlaybackTest::userButtonWithAndWithoutFile() {
    frmStudio& w = fixture_->window();
    w.setUserSoundPath(1, shortSound_);
    press(w, 15);
    QCOMPARE(w.MMA(0)->FileName(), shortSound_);
    QCOMPARE(w.MMA(0)->tag(), QStringLiteral("15"));
    QCOMPARE(w.lblStop(0)->Left(), w.imgButton(15)->Left());

    // Without a file the press opens the editor instead; no sound starts.
    {
        const auto editor = test::whenModal<frmButton>([](frmButton*) {});
        press(w, 16);
        QVERIFY(editor->opened());
    }
    for (int k = 1; k < 4; ++k) QVERIFY(w.MMA(k)->FileName().isEmpty());
    // A right press on a stock button does nothing.
    press(w, 2, Qt::RightButton);
    press(w, 2, Qt::MiddleButton);
    for (int k = 1; k < 4; ++k) QVERIFY(w.MMA(k)->FileName().isEmpty());
    // A right press on a user button with a file edits it rather than playing it.
    w.setUserSoundPath(3, fixture_->stockPath(9));
    {
        const auto editor = test::whenModal<frmButton>([](frmButton*) {});
        press(w, 17, Qt::RightButton);
        QVERIFY(editor->opened());
    }
    for (int k = 1; k < 4; ++k) QVERIFY(w.MMA(k)->FileName().isEmpty());
}

void PlaybackTest::pathTestIsExactAndCaseSensitive() {
    frmStudio& w = fixture_->window();
    QString upper = fixture_->stockPath(0);
    upper.replace(QStringLiteral(".kfa"), QStringLiteral(".KFA"));
    QVERIFY(QFile::copy(fixture_->stockPath(0), upper));
    w.setUserSoundPath(0, upper);
    press(w, 0);
    press(w, 14);
    QCOMPARE(w.MMA(0)->FileName(), fixture_->stockPath(0));
    QCOMPARE(w.MMA(1)->FileName(), upper);
}

void PlaybackTest::twoUserButtonsWithOneFileShareASlot() {
    frmStudio& w = fixture_->window();
    w.setUserSoundPath(0, fixture_->stockPath(11));
    w.setUserSoundPath(4, fixture_->stockPath(11));
    press(w, 14);
    press(w, 18);
    QCOMPARE(w.MMA(0)->tag(), QStringLiteral("14"));
    QVERIFY(w.MMA(1)->FileName().isEmpty());
    QCOMPARE(w.lblStop(0)->Left(), w.imgButton(14)->Left());
}

void PlaybackTest::stopByOverlay_data() {
    QTest::addColumn<Qt::MouseButton>("mouse");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void PlaybackTest::stopByOverlay() {
    QFETCH(Qt::MouseButton, mouse);
    frmStudio& w = fixture_->window();
    press(w, 3);
    press(w, 9);
    waitForTick(w);
    QCOMPARE(w.shPlay(3)->borderColor(), kRed);
    test::pressAt(w, w.lblStop(0)->geometry().center(), mouse);
    QTRY_VERIFY(w.MMA(0)->FileName().isEmpty());
    QVERIFY(!w.lblStop(0)->isVisible());
    QVERIFY(!w.MMX1(0)->isVisible());
    QVERIFY(w.lblStop(0)->tag().isEmpty());
    QCOMPARE(w.shPlay(3)->borderColor(), 0);
    QCOMPARE(w.MMA(0)->tag(), QStringLiteral("3"));  // the slot remembers its last button
    // Only that slot stopped.
    QCOMPARE(w.MMA(1)->FileName(), fixture_->stockPath(9));
    QVERIFY(w.lblStop(1)->isVisible());
    waitForTick(w);
    QCOMPARE(w.shPlay(3)->borderColor(), 0);
    QCOMPARE(w.lblPlaystate(0)->caption(), QString::number(w.MMA(0)->State()));
    QVERIFY(w.lblPlaystate(0)->caption() != QStringLiteral("6"));
}

void PlaybackTest::naturalEndFreesTheSlot() {
    frmStudio& w = fixture_->window();
    w.setUserSoundPath(2, shortSound_);
    QVERIFY(QFile::remove(fixture_->stockPath(6)));
    QVERIFY(QFile::copy(shortSound_, fixture_->stockPath(6)));
    press(w, 6);
    waitForTick(w);
    QCOMPARE(w.shPlay(6)->borderColor(), kRed);
    QCOMPARE(w.lblPlaystate(0)->caption(), QStringLiteral("6"));
    QTRY_VERIFY(w.MMA(0)->FileName().isEmpty());
    QVERIFY(!w.lblStop(0)->isVisible());
    QVERIFY(!w.MMX1(0)->isVisible());
    QCOMPARE(w.shPlay(6)->borderColor(), 0);
    press(w, 1);
    QCOMPARE(w.MMA(0)->FileName(), fixture_->stockPath(1));
}

void PlaybackTest::userButtonEndHasNoFrame() {
    frmStudio& w = fixture_->window();
    w.setUserSoundPath(2, shortSound_);
    press(w, 0);
    press(w, 16);
    QCOMPARE(w.MMA(1)->tag(), QStringLiteral("16"));
    waitForTick(w);
    QCOMPARE(w.lblPlaystate(1)->caption(), QStringLiteral("6"));
    for (int i = 1; i < 14; ++i) QCOMPARE(w.shPlay(i)->borderColor(), 0);
    QTRY_VERIFY(w.MMA(1)->FileName().isEmpty());
    QVERIFY(!w.lblStop(1)->isVisible());
    QVERIFY(!w.MMX1(1)->isVisible());
    QCOMPARE(w.shPlay(0)->borderColor(), kRed);
}

// An end from a slot whose tag is empty (it never started a sound through a press) changes
// nothing, not even the file it holds.
void PlaybackTest::playEndForSlotThatNeverPlayed() {
    frmStudio& w = fixture_->window();
    press(w, 2);
    w.MMA(3)->OpenFile(fixture_->stockPath(5));
    QCOMPARE(w.MMA(3)->FileName(), fixture_->stockPath(5));
    w.lblStop(3)->setTag(QStringLiteral("kept"));
    w.lblStop(3)->show();
    w.MMA_PlayEnd(3);
    QCOMPARE(w.MMA(3)->FileName(), fixture_->stockPath(5));
    QVERIFY(w.lblStop(3)->isVisible());
    QCOMPARE(w.lblStop(3)->tag(), QStringLiteral("kept"));
    QVERIFY(w.MMA(3)->tag().isEmpty());
    QCOMPARE(w.MMA(0)->FileName(), fixture_->stockPath(2));
    QVERIFY(w.lblStop(0)->isVisible());
}

void PlaybackTest::restartLeavesOverlayMeterAndFrame() {
    frmStudio& w = fixture_->window();
    press(w, 10);
    waitForTick(w);
    const QRect overlay = w.lblStop(0)->geometry();
    const QRect meter = w.MMX1(0)->geometry();
    press(w, 10);
    waitForTick(w);
    QCOMPARE(w.shPlay(10)->borderColor(), kRed);
    QCOMPARE(w.lblStop(0)->geometry(), overlay);
    QCOMPARE(w.MMX1(0)->geometry(), meter);
    QVERIFY(w.lblStop(0)->isVisible());
    QVERIFY(w.MMX1(0)->isVisible());
    QCOMPARE(w.MMA(0)->State(), AudioPlayer::StatePlaying);
}

// The poll writes a frame only while it is not red yet: a playing button is painted red once, not
// on every tick; a frame that turns black while its sound plays is painted red again.
void PlaybackTest::pollPaintsAFrameRedOncePerSound() {
    frmStudio& w = fixture_->window();
    press(w, 3);
    // Overlay and meter lie over the frame and would repaint it; they are not what is counted.
    w.lblStop(0)->hide();
    w.MMX1(0)->hide();
    QTRY_COMPARE(w.shPlay(3)->borderColor(), kRed);
    waitForTick(w);
    QCoreApplication::processEvents();

    PaintCounter counter(w.shPlay(3));
    QSignalSpy ticks(w.Timer1, &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);

    w.shPlay(3)->setBorderColor(0);
    QTRY_COMPARE(w.shPlay(3)->borderColor(), kRed);
    QTRY_VERIFY(counter.paints > 0);
}

QTEST_MAIN(PlaybackTest)
#include "test_playback.moc"
