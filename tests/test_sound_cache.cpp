// The cache of decoded sounds, driven directly: tiny synthetic sounds for the budget and the
// eviction order, small real files for freshness. No device, no event loop, no waiting.
#include "component/sound_cache.h"
#include "support/fixtures.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using selvio::DecodeLimits;
using selvio::DeviceFormat;
using selvio::FileStamp;
using selvio::Sound;
using selvio::SoundCache;

namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);  // one stereo float frame

// A sound of the given length in frames that no file backs; its stamp is made up.
std::shared_ptr<const Sound> synthetic(const QString& path, std::size_t frames,
                                       DeviceFormat format = {}) {
    Sound sound;
    sound.path = path;
    sound.format = format;
    sound.stamp = FileStamp{static_cast<std::int64_t>(frames), 1, 1, 1};
    sound.samples.assign(frames * static_cast<std::size_t>(format.channels), 0.25f);
    sound.samples.shrink_to_fit();
    return std::make_shared<const Sound>(std::move(sound));
}

QStringList sortedPaths(const SoundCache& cache, const QStringList& candidates) {
    QStringList held;
    for (const QString& path : candidates) {
        if (cache.contains(path)) held << path;
    }
    held.sort();
    return held;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes bytes over the file in place (the same inode) and sets its access and modification
// times back to what they were. The kernel stamps the change time from a clock that moves in
// ticks of a few milliseconds, so this repeats until the change time differs from before.
bool rewriteInPlaceKeepingTimes(const QString& path, const QByteArray& bytes,
                                const struct stat& before) {
    const QByteArray name = QFile::encodeName(path);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
        file.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0) return false;
        struct stat after {};
        if (::stat(name.constData(), &after) != 0) return false;
        if (!sameTime(after.st_ctim, before.st_ctim)) return true;
    }
    return false;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSoundCache : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Sounds of the given lengths (frames) inserted in turn, under a budget of 40 frames.
    void budget_data() {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("keptFrames");
        QTest::newRow("all fit") << QList<int>{10, 10, 10} << QStringList{"0", "1", "2"} << 30;
        QTest::newRow("exactly the budget")
            << QList<int>{10, 10, 10, 10} << QStringList{"0", "1", "2", "3"} << 40;
        QTest::newRow("one over: the oldest goes")
            << QList<int>{10, 10, 10, 10, 10} << QStringList{"1", "2", "3", "4"} << 40;
        QTest::newRow("a big one pushes out two")
            << QList<int>{10, 10, 10, 10, 20} << QStringList{"2", "3", "4"} << 40;
        QTest::newRow("larger than the budget: not kept")
            << QList<int>{10, 41} << QStringList{"0"} << 10;
        QTest::newRow("the whole budget in one") << QList<int>{10, 40} << QStringList{"1"} << 40;
    }

    void budget() {
        QFETCH(QList<int>, frames);
        QFETCH(QStringList, kept);
        QFETCH(int, keptFrames);
        SoundCache cache(40 * kFrameBytes);
        QStringList paths;
        for (int i = 0; i < frames.size(); ++i) {
            paths << QString::number(i);
            cache.insert(synthetic(paths.last(), static_cast<std::size_t>(frames[i])));
            QVERIFY(cache.bytes() <= cache.budget());
        }
        QCOMPARE(sortedPaths(cache, paths), kept);
        QCOMPARE(cache.count(), static_cast<std::size_t>(kept.size()));
        QCOMPARE(cache.bytes(), static_cast<std::size_t>(keptFrames) * kFrameBytes);
    }

    // Steps: "+x" inserts x (10 frames), "?x" looks x up (a use). The budget holds three.
    void evictionOrder_data() {
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("least recently inserted goes")
            << QStringList{} << QStringList{"+a", "+b", "+c", "+d"} << QStringList{"b", "c", "d"};
        QTest::newRow("a use keeps a sound")
            << QStringList{} << QStringList{"+a", "+b", "+c", "?a", "+d"}
            << QStringList{"a", "c", "d"};
        QTest::newRow("inserted again counts as new")
            << QStringList{} << QStringList{"+a", "+b", "+c", "+a", "+d"}
            << QStringList{"a", "c", "d"};
        QTest::newRow("unnamed sounds go before named ones")
            << QStringList{"a", "b"} << QStringList{"+a", "+b", "+c", "+d"}
            << QStringList{"a", "b", "d"};
        QTest::newRow("all named: least recently used")
            << QStringList{"a", "b", "c", "d"} << QStringList{"+a", "+b", "+c", "?a", "+d"}
            << QStringList{"a", "c", "d"};
    }

    void evictionOrder() {
        QFETCH(QStringList, named);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, kept);
        SoundCache cache(30 * kFrameBytes);
        cache.setNamed(named);
        QStringList paths;
        for (const QString& step : steps) {
            const QString path = step.mid(1);
            if (!paths.contains(path)) paths << path;
            if (step.startsWith('+')) {
                cache.insert(synthetic(path, 10));
            } else {
                QVERIFY(cache.lookup(path, FileStamp{10, 1, 1, 1}) != nullptr);
            }
        }
        QCOMPARE(sortedPaths(cache, paths), kept);
    }

    // A cached sound answers only for the stamp and the device format it was read with.
    void lookupNeedsItsStampAndFormat() {
        SoundCache cache;
        const auto sound = synthetic("s", 10);
        cache.insert(sound);
        QCOMPARE(cache.lookup("s", sound->stamp), sound);
        FileStamp other = sound->stamp;
        other.changedNs += 1;
        QVERIFY(cache.lookup("s", other) == nullptr);
        QCOMPARE(cache.peek("s"), sound);
        cache.setFormat(DeviceFormat{44100, 2});
        QVERIFY(cache.lookup("s", sound->stamp) == nullptr);
        // A sound of another format than the cache's is not kept.
        cache.insert(synthetic("t", 10, DeviceFormat{48000, 1}));
        QVERIFY(!cache.contains("t"));
    }

    void fileChangedOnDisk_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << "none";
        QTest::newRow("rewritten longer") << "longer";
        QTest::newRow("replaced by another file") << "replaced";
        QTest::newRow("rewritten in place: same size, time and inode") << "in place";
        QTest::newRow("removed") << "removed";
    }

    // The cache reads a file anew whenever it is not the version the cached sound came from.
    void fileChangedOnDisk() {
        QFETCH(QString, change);
        const QString file = dir_.filePath("sound " + change + ".wav");
        const QString other = dir_.filePath("other " + change + ".wav");
        QVERIFY(selvio::test::writeWav(file, 0.1, 440.0));
        SoundCache cache;
        const DecodeLimits limits;
        const auto first = cache.load(file, limits);
        QVERIFY(first != nullptr);
        QVERIFY(cache.fresh(file));

        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        if (change == "longer") {
            QVERIFY(selvio::test::writeWav(file, 0.2, 440.0));
        } else if (change == "replaced") {
            QVERIFY(selvio::test::writeWav(other, 0.1, 880.0));
            QCOMPARE(
                ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()),
                0);
        } else if (change == "in place") {
            QVERIFY(selvio::test::writeWav(other, 0.1, 880.0));
            const QByteArray bytes = readAll(other);
            QCOMPARE(bytes.size(), static_cast<qsizetype>(before.st_size));
            QVERIFY(rewriteInPlaceKeepingTimes(file, bytes, before));
            struct stat after {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_size, before.st_size);
            QVERIFY(sameTime(after.st_mtim, before.st_mtim));
        } else if (change == "removed") {
            QVERIFY(QFile::remove(file));
        }

        const bool unchanged = change == "none";
        QCOMPARE(cache.fresh(file), unchanged);
        const auto again = cache.load(file, limits);
        if (change == "removed") {
            QVERIFY(again == nullptr);
            return;
        }
        QVERIFY(again != nullptr);
        QCOMPARE(again == first, unchanged);
        if (!unchanged) QVERIFY(again->samples != first->samples);
        QVERIFY(cache.fresh(file));
        QCOMPARE(cache.count(), std::size_t{1});
    }
};

QTEST_GUILESS_MAIN(TestSoundCache)
#include "test_sound_cache.moc"
