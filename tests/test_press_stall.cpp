// A press never waits on the disk: a user button whose file cannot be opened (a lease held on it
// makes every open wait, as a stalled share does) leaves the window answering presses on other
// buttons and on STOP at once; the stalled sound plays once when its file is read, and not at all
// when the window closed meanwhile. Presses that came together take slots in the order they came,
// the stalled one too, whichever file is read first. A worker still stuck when the program ends
// does not hold up its exit (this program ends with one). A chord ends on the slots its presses
// give one after the other, whichever file is read first, also on a full wall, and the played log
// has a line only for what was heard. A press stuck longer than the read's time-out is given up.
#include "app/main_window.h"
#include "component/audio_engine.h"
#include "playlog/played_line.h"
#include "playlog/played_log.h"
#include "support/captured_stderr.h"
#include "support/fixtures.h"
#include "support/studio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// Each line of the played log's files as "button started ended" ("3 mouse replaced"); the
// fields hold no comma or quote for the stock and test sounds used here but the captions, which
// come before them and are skipped as RFC 4180 quotes them.
QStringList playedSummaries(const QString& folder) {
    QStringList summaries;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("played-*.csv")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QStringList records =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < records.size(); ++i) {
            QStringList fields{QString()};
            bool quoted = false;
            for (const QChar c : records.at(i)) {
                if (c == QLatin1Char('"'))
                    quoted = !quoted;
                else if (c == QLatin1Char(',') && !quoted)
                    fields << QString();
                else
                    fields.last() += c;
            }
            if (fields.size() == 8)
                summaries << QStringList{fields[2], fields[5], fields[6]}.join(' ');
        }
    }
    return summaries;
}

}  // namespace

// How the wall stands when a chord comes.
enum class Wall { Full, OneFree };
Q_DECLARE_METATYPE(Wall)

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
        QTRY_VERIFY(AudioEngine::instance()->stats().supply.idle);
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
        QTRY_VERIFY(AudioEngine::instance()->stats().supply.idle);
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
        QVERIFY(AudioEngine::instance()->stats().supply.loaderThreads >= 2);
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

    // A chord of two presses on a wall with no free slot, or with one: by the presses run one
    // after the other, both land on the same slot (CurrentPlayer, or the free one) and the later
    // one is left playing with its overlay. The stalled file (user button 14) is read last
    // whether it came first or second. Came first, it is laid over before it is heard: dropped,
    // never heard, no line in the played log. Came second, it replaces the stock sound. The
    // played log says "replaced" for exactly the sounds that were.
    void aChordLandsAsPressedInTurn_data() {
        QTest::addColumn<Wall>("wall");
        QTest::addColumn<bool>("stalledFirst");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("lines");  // in the order they end
        QTest::newRow("full wall, stalled first, read last")
            << Wall::Full << true << 3
            << QStringList{"3 mouse replaced", "0 mouse close", "1 mouse close", "2 mouse close",
                           "5 mouse close"};
        QTest::newRow("full wall, stalled second, read last")
            << Wall::Full << false << 3
            << QStringList{"3 mouse replaced", "5 mouse replaced", "0 mouse close",
                           "1 mouse close",    "2 mouse close",    "14 mouse close"};
        QTest::newRow("one free slot, stalled first, read last")
            << Wall::OneFree << true << 1
            << QStringList{"1 mouse stop", "0 mouse close", "5 mouse close", "2 mouse close",
                           "3 mouse close"};
        QTest::newRow("one free slot, stalled second, read last")
            << Wall::OneFree << false << 1
            << QStringList{"1 mouse stop",   "5 mouse replaced", "0 mouse close",
                           "14 mouse close", "2 mouse close",    "3 mouse close"};
    }
    void aChordLandsAsPressedInTurn() {
        QFETCH(Wall, wall);
        QFETCH(bool, stalledFirst);
        QFETCH(int, slot);
        QFETCH(QStringList, lines);
        QTemporaryDir logFolder;
        playlog::PlayedLog log(logFolder.path());
        frmStudio& w = fixture_->window();
        w.setPlayedLog(&log);
        for (int button = 0; button < frmStudio::kSlots; ++button) {
            QVERIFY(answersInTime(w, w.imgButton(button)));
            QTRY_COMPARE(w.MMA(button)->FileName(), fixture_->stockPath(button));
        }
        if (wall == Wall::OneFree) {
            QVERIFY(answersInTime(w, w.lblStop(1)));
            QTRY_VERIFY(w.MMA(1)->FileName().isEmpty());
        }
        QCOMPARE(w.CurrentPlayer, 3);
        QSignalSpy settled(&w, &frmStudio::pressSettled);
        const QList<int> chord = stalledFirst ? QList<int>{14, 5} : QList<int>{5, 14};
        for (const int button : chord) QVERIFY(answersInTime(w, w.imgButton(button)));
        QTRY_COMPARE(w.MMA(slot)->FileName(), fixture_->stockPath(5));
        QCOMPARE(settled.count(), 1);
        stalled_->release();
        QTRY_COMPARE(settled.count(), 2);

        const int last = chord.last();
        QCOMPARE(settled.at(1).at(0).toInt(), 14);
        QCOMPARE(settled.at(1).at(1).toInt(), stalledFirst ? -1 : slot);
        QCOMPARE(w.MMA(slot)->FileName(), last == 5 ? fixture_->stockPath(5) : stalledPath_);
        QCOMPARE(w.MMA(slot)->State(), AudioPlayer::StatePlaying);
        QCOMPARE(w.buttonOfSlot(slot), last);
        QVERIFY(w.lblStop(slot)->isVisible());
        QCOMPARE(w.lblStop(slot)->Left(), w.imgButton(last)->Left());
        QCOMPARE(w.lblStop(slot)->Top(), w.imgButton(last)->Top());
        QCOMPARE(w.CurrentPlayer, slot);
        QCOMPARE(slotsHolding(w, stalledPath_), last == 14 ? 1 : 0);
        // The other slots play on as they were.
        for (int k = 0; k < frmStudio::kSlots; ++k) {
            if (k == slot) continue;
            QCOMPARE(w.MMA(k)->FileName(), fixture_->stockPath(k));
        }
        w.close();
        QTRY_COMPARE(playedSummaries(logFolder.path()), lines);
    }

    // A press whose file stays stalled past the read's time-out is given up, said once on
    // standard error: the slot it was to take goes to the next press, and its sound never plays,
    // even once the file is read.
    void aStuckPressIsGivenUp() {
        frmStudio& w = fixture_->window();
        test::CapturedStderr err;
        QSignalSpy settled(&w, &frmStudio::pressSettled);
        QElapsedTimer sincePress;
        sincePress.start();
        QVERIFY(answersInTime(w, w.imgButton(14)));
        QVERIFY(w.pressPreparing(14));
        QVERIFY(answersInTime(w, w.imgButton(3)));
        // Slot 0 is kept for the stalled press while it may still come.
        QTRY_COMPARE(w.MMA(1)->FileName(), fixture_->stockPath(3));
        QVERIFY(QTest::qWaitFor([&] { return !w.pressPreparing(14); },
                                static_cast<int>(frmStudio::kPressReadTimeout.count()) + 2000));
        QCOMPARE_GE(sincePress.elapsed(), frmStudio::kPressReadTimeout.count());
        QCOMPARE(settled.count(), 2);
        QCOMPARE(settled.last().at(0).toInt(), 14);
        QCOMPARE(settled.last().at(1).toInt(), -1);
        QTRY_VERIFY(err.text().contains(QStringLiteral("not read within 3 s")));
        QCOMPARE(err.text().count(stalledPath_), 1);
        // Given up: the slot it held is free for the next press.
        QVERIFY(answersInTime(w, w.imgButton(5)));
        QTRY_COMPARE(w.MMA(0)->FileName(), fixture_->stockPath(5));
        stalled_->release();
        QTRY_VERIFY(AudioEngine::instance()->stats().supply.idle);
        QSignalSpy tick(w.Timer1, &QTimer::timeout);
        QVERIFY(tick.wait(1000));
        QCOMPARE(slotsHolding(w, stalledPath_), 0);
        QCOMPARE(settled.count(), 3);
    }

private:
    std::unique_ptr<StudioFixture> fixture_;
    QString stalledPath_;
    std::unique_ptr<StalledFile> stalled_;
};

QTEST_MAIN(PressStallTest)
#include "test_press_stall.moc"
