// Sounds on a network share that stops answering: the program still closes at once and saves, the
// window never waits for a thread stuck on the share, and sounds on the local disk still load.
#include "component/audio_engine.h"
#include "component/sound_loader.h"
#include "support/fixtures.h"
#include "support/player_process.h"
#include "support/stalled_share.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>
#include <thread>

using namespace selvio;
using selvio::test::StalledShare;

namespace {

// What the program's close may take, whatever any worker does.
constexpr qint64 kCloseMs = 1000;
// The longest the event loop may stop while a read stalls (well above a busy machine's jitter,
// far below the stall).
constexpr qint64 kLoopGapMs = 500;
// How long a stall lasts when nothing ends it earlier: a window waiting on it shows as a gap
// this long instead of a test that hangs.
constexpr auto kStallLimit = std::chrono::seconds(4);

QByteArray toneBytes(double seconds, double frequency) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/tone.wav");
    if (!test::writeWav(path, seconds, frequency)) return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray procField(qint64 pid, const char* file, const QByteArray& key) {
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(key.size()).trimmed();
    }
    return {};
}

// True once the program handles signo (its close on signals is installed).
bool catches(qint64 pid, int signo) {
    return (procField(pid, "status", "SigCgt:").toULongLong(nullptr, 16) >> (signo - 1)) & 1U;
}

// True once the program's own main thread has ended: what is left of the process, if anything,
// are threads the kernel holds in a read of the share.
bool mainThreadEnded(qint64 pid) {
    const QByteArray state = procField(pid, "status", "State:");
    return state.isEmpty() || state.startsWith('Z');
}

// Ends the stall after kStallLimit unless stopped first.
class StallLimit {
public:
    explicit StallLimit(StalledShare& share)
        : thread_([&share](std::stop_token stop) {
              const auto end = std::chrono::steady_clock::now() + kStallLimit;
              while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              share.resume();
          }) {}

private:
    std::jthread thread_;
};

}  // namespace

class StalledShareTest : public QObject {
    Q_OBJECT

private slots:
    // The program is closed while its read-ahead is stuck reading a user button's sound from the
    // share: it saves and its main thread ends at once. The kernel keeps the process until the
    // share answers the read it has taken; nothing of the program waits for it.
    void closeSavesAndEndsWhileAReadStalls() {
        StalledShare share({{QStringLiteral("jingle.wav"), toneBytes(2.0, 440.0)}});
        if (!share.mounted()) QSKIP("mounting a FUSE file system needs root here");
        QTemporaryDir config;
        test::PlayerProcess player(config.path());
        const QString settingsPath = player.settingsFile();
        {
            QSettings settingsFile(settingsPath, QSettings::IniFormat);
            settingsFile.setValue(QStringLiteral("UserPresets/ButtonFilename0"),
                                  share.path(QStringLiteral("jingle.wav")));
        }
        share.stall();
        QVERIFY(player.launch());
        QTRY_VERIFY_WITH_TIMEOUT(catches(player.processId(), SIGTERM), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(share.waiting() > 0, 20000);
        QFile::remove(settingsPath);

        QElapsedTimer close;
        close.start();
        QCOMPARE(::kill(static_cast<pid_t>(player.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainThreadEnded(player.processId()), 20000);
        const qint64 closeMs = close.elapsed();
        const bool gone = player.waitForFinished(200);
        qInfo("close: main thread ended after %lld ms, process %s", static_cast<long long>(closeMs),
              gone ? "gone" : "held by the kernel until the share answers");
        QVERIFY(closeMs < kCloseMs);
        QVERIFY(QFile::exists(settingsPath));
        share.resume();
        QVERIFY(player.waitForFinished(20000));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
    }

    // A long sound streams from the share; the share stalls while it plays, so its decoder is
    // stuck opening the file. Emptying the slot and dropping the engine never wait for it.
    void aStuckStreamIsNeverWaitedFor() {
        StalledShare share({{QStringLiteral("long.wav"), toneBytes(3.0, 330.0)}});
        if (!share.mounted()) QSKIP("mounting a FUSE file system needs root here");
        AudioEngine* engine = AudioEngine::acquire();
        engine->supply().setDecodeLimits(DecodeLimits{1.0, 0.5});
        const int slot = engine->claimSlot([] {});
        QVERIFY(engine->open(slot, share.path(QStringLiteral("long.wav"))));
        QVERIFY(engine->stats().at(slot).loadedStreamed);
        share.stall();
        engine->play(slot);
        QVERIFY(engine->playing(slot));
        QTRY_VERIFY(share.waiting() > 0);
        const StallLimit limit(share);

        QElapsedTimer gap;
        gap.start();
        qint64 longestGap = 0;
        const auto looked = [&gap, &longestGap] {
            longestGap = std::max(longestGap, gap.restart());
            return true;
        };
        engine->releaseSlot(slot);
        QTRY_VERIFY(looked() && engine->stats().liveVoices == 0);
        AudioEngine::release();
        longestGap = std::max(longestGap, gap.elapsed());
        QVERIFY2(longestGap < kLoopGapMs, qPrintable(QString::number(longestGap)));
        QVERIFY(share.waiting() > 0);  // still stuck: nothing waited for it
    }

    // Every worker the share may take is stuck; a sound on the local disk still loads at once,
    // and the share holds only its own few workers.
    void aLocalSoundLoadsWhileAShareHoldsItsWorkers() {
        std::map<QString, QByteArray> files;
        const QByteArray tone = toneBytes(0.2, 550.0);
        for (int i = 0; i < 2 * SoundLoader::kMaxThreads; ++i)
            files.emplace(QStringLiteral("%1.wav").arg(i), tone);
        StalledShare share(files);
        if (!share.mounted()) QSKIP("mounting a FUSE file system needs root here");
        QTemporaryDir local;
        const QString localPath = local.path() + QStringLiteral("/local.wav");
        QVERIFY(test::writeWav(localPath, 0.2, 660.0));
        share.stall();

        SoundLoader loader([] {});
        const auto job = [](const QString& path) {
            return LoadJob{path, DeviceFormat{}, DecodeLimits{}, nullptr};
        };
        for (const auto& [name, content] : files) loader.request(job(share.path(name)), true);
        // The share's workers take its jobs first: they are queued ahead of the local one.
        QTRY_VERIFY(share.waiting() > 0);
        loader.request(job(localPath), true);
        const StallLimit limit(share);
        QElapsedTimer wait;
        wait.start();
        std::optional<LoadResult> result;
        const auto localDone = [&] {
            for (LoadResult& done : loader.take())
                if (done.path == localPath) result = std::move(done);
            return result.has_value();
        };
        QTRY_VERIFY_WITH_TIMEOUT(localDone(), 10000);
        QVERIFY(result->sound);
        QVERIFY2(wait.elapsed() < kLoopGapMs, qPrintable(QString::number(wait.elapsed())));
        QVERIFY(loader.threads() <= SoundLoader::kPerDevice + 2);
    }
};

QTEST_MAIN(StalledShareTest)
#include "test_stalled_share.moc"
