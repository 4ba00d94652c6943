// The wait-free channels between the GUI thread, the decoder threads and the audio thread,
// driven directly: capacity and wrap-around of the message queue and the sample ring, and the
// order of what one thread writes as another reads it. No sleeps: the threads spin on the
// channel itself, and a reader left waiting fails at a deadline instead of hanging.
#include "base/spsc_queue.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

using selvio::SpscQueue;
using selvio::SpscSampleRing;

namespace {

// Fills the queue until it refuses, empties it in order, then runs many more items through it
// than it holds, so its indices wrap around several times. Returns an empty text or the fault.
template <std::size_t Capacity>
QString exerciseQueue(std::size_t batch) {
    SpscQueue<std::uint32_t, Capacity> queue;
    std::size_t accepted = 0;
    while (queue.push(static_cast<std::uint32_t>(accepted))) ++accepted;
    if (accepted != Capacity) return QString("took %1 items").arg(accepted);
    for (std::uint32_t i = 0; i < Capacity; ++i) {
        const auto item = queue.pop();
        if (!item || *item != i) return QString("item %1 out of order").arg(i);
    }
    if (queue.pop()) return "an item after the last one";
    std::uint32_t next = 0;
    std::uint32_t expected = 0;
    for (std::size_t round = 0; round < 5 * Capacity; ++round) {
        for (std::size_t n = 0; n < batch; ++n) {
            if (!queue.push(next)) return QString("full with %1 of %2").arg(n).arg(batch);
            ++next;
        }
        for (std::size_t n = 0; n < batch; ++n) {
            const auto item = queue.pop();
            if (!item || *item != expected)
                return QString("round %1: item %2 lost or out of order").arg(round).arg(expected);
            ++expected;
        }
    }
    return {};
}

QString exerciseQueue(int capacity, std::size_t batch) {
    switch (capacity) {
    case 2: return exerciseQueue<2>(batch);
    case 4: return exerciseQueue<4>(batch);
    case 8: return exerciseQueue<8>(batch);
    case 256: return exerciseQueue<256>(batch);
    default: return "no such capacity in the table";
    }
}

// Far more than the two-thread runs take even under the sanitizers, well inside the test's
// timeout: a channel that loses what it carries fails here, with the place it stopped at.
constexpr auto kTwoThreadDeadline = std::chrono::seconds(20);

std::vector<float> counting(std::size_t from, std::size_t count) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), static_cast<float>(from));
    return values;
}

}  // namespace

class TestLockFree : public QObject {
    Q_OBJECT

private slots:
    void queueCapacityAndWrapAround_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("batch");
        QTest::newRow("2, one at a time") << 2 << 1;
        QTest::newRow("2, full each time") << 2 << 2;
        QTest::newRow("4, three at a time") << 4 << 3;
        QTest::newRow("8, one at a time") << 8 << 1;
        QTest::newRow("8, five at a time") << 8 << 5;
        QTest::newRow("256, full each time") << 256 << 256;
        QTest::newRow("256, 255 at a time") << 256 << 255;
    }

    void queueCapacityAndWrapAround() {
        QFETCH(int, capacity);
        QFETCH(int, batch);
        const QString fault = exerciseQueue(capacity, static_cast<std::size_t>(batch));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // capacity: asked for; frame: samples per frame; write: samples offered each round.
    void ringCapacityAndWrapAround_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("held");  // what the ring really holds: whole frames only
        QTest::newRow("mono, 8") << 8 << 1 << 3 << 8;
        QTest::newRow("stereo, 8") << 8 << 2 << 6 << 8;
        QTest::newRow("stereo, 9: rounded down to frames") << 9 << 2 << 4 << 8;
        QTest::newRow("stereo, a half frame offered") << 16 << 2 << 5 << 16;
        QTest::newRow("six channels, 20") << 20 << 6 << 12 << 18;
        QTest::newRow("stereo, more offered than fits") << 8 << 2 << 10 << 8;
    }

    void ringCapacityAndWrapAround() {
        QFETCH(int, capacity);
        QFETCH(int, frame);
        QFETCH(int, write);
        QFETCH(int, held);
        SpscSampleRing ring(static_cast<std::size_t>(capacity), static_cast<std::size_t>(frame));
        QCOMPARE(ring.freeSpace(), static_cast<std::size_t>(held));
        // Filled to the brim: only whole frames go in, and no more than it holds.
        const std::vector<float> lots = counting(0, static_cast<std::size_t>(capacity) * 2);
        QCOMPARE(ring.write(lots), static_cast<std::size_t>(held));
        QCOMPARE(ring.freeSpace(), std::size_t{0});
        QCOMPARE(ring.write(lots), std::size_t{0});
        std::vector<float> out(static_cast<std::size_t>(held));
        QCOMPARE(ring.read(out), static_cast<std::size_t>(held));
        QCOMPARE(out, counting(0, static_cast<std::size_t>(held)));
        QCOMPARE(ring.read(out), std::size_t{0});

        // Many rounds of writes and reads wrap the ring's indices; nothing is lost or reordered.
        std::size_t written = 0;
        std::size_t read = 0;
        for (int round = 0; round < 10 * capacity; ++round) {
            const std::vector<float> chunk = counting(written, static_cast<std::size_t>(write));
            const std::size_t took = ring.write(chunk);
            QCOMPARE(took % static_cast<std::size_t>(frame), std::size_t{0});
            QVERIFY(took <= static_cast<std::size_t>(write));
            written += took;
            std::vector<float> got(took);
            QCOMPARE(ring.read(got), took);
            QCOMPARE(got, counting(read, took));
            read += took;
        }
        QVERIFY(written >= static_cast<std::size_t>(held));
    }

    // One thread writes a count, another reads it: every item arrives once, in order. A lost
    // item fails at the deadline instead of leaving the reader waiting for it; the writer stops
    // when asked, so a failure never leaves it spinning on a full queue either.
    void queueKeepsOrderAcrossTwoThreads() {
        constexpr std::uint32_t kItems = 200'000;
        SpscQueue<std::uint32_t, 64> queue;
        std::jthread producer([&queue](const std::stop_token& stop) {
            for (std::uint32_t i = 0; i < kItems && !stop.stop_requested();) {
                if (queue.push(i)) {
                    ++i;
                } else {
                    std::this_thread::yield();
                }
            }
        });
        QDeadlineTimer deadline(kTwoThreadDeadline);
        std::uint32_t expected = 0;
        while (expected < kItems) {
            const auto item = queue.pop();
            if (!item) {
                QVERIFY2(!deadline.hasExpired(),
                         qPrintable(QString("no item %1 of %2 arrived").arg(expected).arg(kItems)));
                std::this_thread::yield();
                continue;
            }
            QCOMPARE(*item, expected);
            ++expected;
        }
        QVERIFY(!queue.pop());
    }

    void ringKeepsOrderAcrossTwoThreads() {
        constexpr std::size_t kSamples = 400'000;
        SpscSampleRing ring(96, 2);
        std::jthread producer([&ring](const std::stop_token& stop) {
            std::size_t next = 0;
            while (next < kSamples && !stop.stop_requested()) {
                const std::vector<float> chunk =
                    counting(next, std::min<std::size_t>(30, kSamples - next));
                const std::size_t took = ring.write(chunk);
                next += took;
                if (took == 0) std::this_thread::yield();
            }
        });
        QDeadlineTimer deadline(kTwoThreadDeadline);
        std::vector<float> buffer(40);
        std::size_t expected = 0;
        while (expected < kSamples) {
            const std::size_t got = ring.read(buffer);
            if (got == 0) {
                QVERIFY2(
                    !deadline.hasExpired(),
                    qPrintable(QString("stuck at sample %1 of %2").arg(expected).arg(kSamples)));
                std::this_thread::yield();
                continue;
            }
            QCOMPARE(got % 2, std::size_t{0});
            for (std::size_t i = 0; i < got; ++i)
                QCOMPARE(buffer[i], static_cast<float>(expected + i));
            expected += got;
        }
    }
};

QTEST_GUILESS_MAIN(TestLockFree)
#include "test_lockfree.moc"
