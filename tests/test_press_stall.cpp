// A press never waits on the disk: a user button whose file cannot be opened (a lease held on it
// makes every open wait, as a stalled share does) leaves the window answering presses on other
// buttons and on STOP at once; the stalled sound plays once when its file is read, and not at all
// when the window closed meanwhile. Presses that came together take slots in the order they came,
// the stalled one too, whichever file is read first. A worker still stuck when the program ends
// does not hold up its exit (this program ends with one).
#include "app/main_window.h"
#include "component/audio_engine.h"
#include "support/fixtures.h"
#include "support/studio.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

using namespace selvio;
using selvio::test::StudioFixture;

namespace {

// What the window must answer within.
constexpr qint64 kAnswerMs = 100;

// Holds a write lease on a file: until it is released, every open of the file by anyone else
// waits in the kernel (up to the system's lease break time, 45 s by default), as an open on a
// stalled network share does. Needs the file's owner or CAP_LEASE.
class StalledFile {
public:
    explicit StalledFile(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) release();
    }
    ~StalledFile() { release(); }
    StalledFile(const StalledFile&) = delete;
    StalledFile& operator=(const StalledFile&) = delete;

    bool stalls() const { return fd_ >= 0; }
    // The waiting opens go on.
    void release() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// How long the window takes to handle a press at the centre of an element (delivered as the
// window system would, without waiting for any sound to be read).
qint64 pressMs(frmStudio& w, const QWidget* element) {
    const QPoint point = test::centreOf(element);
    QWidget* target = test::elementAt(w, point);
    QElapsedTimer timer;
    timer.start();
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&w, point));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&w, point));
    return timer.elapsed();
}

bool answersInTime(frmStudio& w, const QWidget* element) {
    const qint64 ms = pressMs(w, element);
    if (ms < kAnswerMs) return true;
    qWarning("a press took %lld ms", static_cast<long long>(ms));
    return false;
}

int slotsHolding(frmStudio& w, const QString& path) {
    int count = 0;
    for (int k = 0; k < frmStudio::kSlots; ++k) count += w.MMA(k)->FileName() == path ? 1 : 0;
    return count;
}

bool anyOverlayShown(frmStudio& w) {
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        if (w.lblStop(k)->isVisible()) return true;
    }
    return false;
}

}  // namespace

class PressStallTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A lease holder is told of a waiting open by SIGIO, whose default action ends the process.
        ::signal(SIGIO, SIG_IGN);
    }

    void init() {
        fixture_ = std::make_unique<StudioFixture>(4.0);
        stalledPath_ = fixture_->folder() + QStringLiteral("/on a stalled share.wav");
        QVERIFY(test::writeWav(stalledPath_, 0.5, 550.0));
        stalled_ = std::make_unique<StalledFile>(stalledPath_);
        if (!stalled_->stalls()) QSKIP("this filesystem or user cannot hold a lease on a file");
        frmStudio& w = fixture_->openWindow();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The stock sounds are in memory, as they are a moment after the start.
        QTRY_VERIFY(AudioEngine::instance()->preloadIdle());
        w.lblYourAudio(0)->setTag(stalledPath_);
    }

    void cleanup() {
        if (stalled_) stalled_->release();
        fixture_.reset();
    }

    // The stalled press returns at once and shows nothing; a stock button plays (on the slot after
    // the one the stalled press came first to) and its STOP stops it at once; the poll goes on.
    // Once the file can be read, its sound plays, once.
    void otherButtonsAnswerWhileAFileStalls() {
        frmStudio& w = fixture_->window();
        QVERIFY(answersInTime(w, w.imgButton(14)));
        QCOMPARE(slotsHolding(w, stalledPath_), 0);
        QVERIFY(!anyOverlayShown(w));

        QVERIFY(answersInTime(w, w.imgButton(3)));
        // At once on an idle machine; a loaded one may need a little longer to check the file.
        QTRY_COMPARE(w.MMA(1)->FileName(), fixture_->stockPath(3));
        QCOMPARE(w.MMA(1)->State(), AudioPlayer::StatePlaying);
        QVERIFY(w.lblStop(1)->isVisible());

        // A repeated press on the stalled button is ignored, and as quick.
        QVERIFY(answersInTime(w, w.imgButton(14)));

        QVERIFY(answersInTime(w, w.lblStop(1)));
        QVERIFY(w.MMA(1)->State() != AudioPlayer::StatePlaying);
        QTRY_VERIFY(w.MMA(1)->FileName().isEmpty());
        QVERIFY(!w.lblStop(1)->isVisible());
        QSignalSpy tick(w.Timer1, &QTimer::timeout);
        QVERIFY(tick.wait(1000));
        QCOMPARE(slotsHolding(w, stalledPath_), 0);

        stalled_->release();
        QTRY_COMPARE(slotsHolding(w, stalledPath_), 1);
        QCOMPARE(w.MMA(0)->FileName(), stalledPath_);
        QCOMPARE(w.MMA(0)->tag(), QStringLiteral("14"));
        QVERIFY(w.lblStop(0)->isVisible());
        QCOMPARE(w.lblStop(0)->Left(), w.imgButton(14)->Left());
        QVERIFY(w.MMX1(0)->isVisible());
    }

    // The window closed while the file was read: nothing plays.
    void nothingPlaysAfterTheWindowClosed() {
        frmStudio& w = fixture_->window();
        QVERIFY(answersInTime(w, w.imgButton(14)));
        w.close();
        stalled_->release();
        QTRY_VERIFY(AudioEngine::instance()->preloadIdle());
        QCoreApplication::processEvents();
        QCOMPARE(slotsHolding(w, stalledPath_), 0);
        QVERIFY(!anyOverlayShown(w));
    }

    // Each stalled file holds a worker of its own; the others still answer. The last worker stays
    // stuck until the program ends, which must not wait for it.
    void stalledFilesDelayOnlyTheirOwnSound() {
        frmStudio& w = fixture_->window();
        const QString second = fixture_->folder() + QStringLiteral("/also stalled.wav");
        QVERIFY(test::writeWav(second, 0.5, 770.0));
        static StalledFile heldUntilExit(second);  // released only by the end of the program
        QVERIFY(heldUntilExit.stalls());
        w.lblYourAudio(1)->setTag(second);
        QVERIFY(answersInTime(w, w.imgButton(14)));
        QVERIFY(answersInTime(w, w.imgButton(15)));
        QVERIFY(AudioEngine::instance()->loaderThreads() >= 2);
        QVERIFY(answersInTime(w, w.imgButton(5)));
        // After the two stalled presses, which keep the two first slots.
        QTRY_COMPARE(w.MMA(2)->FileName(), fixture_->stockPath(5));
        QCOMPARE(w.MMA(2)->State(), AudioPlayer::StatePlaying);
        stalled_->release();
        QTRY_COMPARE(slotsHolding(w, stalledPath_), 1);
        QCOMPARE(slotsHolding(w, second), 0);
    }

    // A chord, one of its files stalled: the others play at once, each on the slot its place in
    // the chord gives it, and the stalled one, once read, on the slot its place kept for it.
    void aChordTakesSlotsInTheOrderItCame_data() {
        QTest::addColumn<QList<int>>("buttons");  // in the order pressed; 14 is the stalled one
        QTest::newRow("the stalled one first") << QList<int>{14, 3, 5};
        QTest::newRow("the stalled one second") << QList<int>{3, 14, 5, 7};
        QTest::newRow("the stalled one last") << QList<int>{3, 5, 14};
    }
    void aChordTakesSlotsInTheOrderItCame() {
        QFETCH(QList<int>, buttons);
        frmStudio& w = fixture_->window();
        QSignalSpy settled(&w, &frmStudio::pressSettled);
        for (const int button : buttons) QVERIFY(answersInTime(w, w.imgButton(button)));
        QTRY_COMPARE(settled.count(), buttons.size() - 1);
        QCOMPARE(slotsHolding(w, stalledPath_), 0);
        stalled_->release();
        QTRY_COMPARE(settled.count(), buttons.size());
        QCOMPARE(settled.last().at(0).toInt(), 14);
        for (const QList<QVariant>& press : settled)
            QCOMPARE(press.at(1).toInt(), buttons.indexOf(press.at(0).toInt()));
    }

private:
    std::unique_ptr<StudioFixture> fixture_;
    QString stalledPath_;
    std::unique_ptr<StalledFile> stalled_;
};

QTEST_MAIN(PressStallTest)
#include "test_press_stall.moc"
