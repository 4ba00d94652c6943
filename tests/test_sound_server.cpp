// Through a real sound server, started here in a folder of its own with a null sink whose monitor
// is recorded with parec: a private PulseAudio, or (SELVIO_TEST_SERVER=pipewire) a private
// PipeWire with WirePlumber and pipewire-pulse under a D-Bus session of their own. Sound reaches
// the sink through the server's own API, whichever output is asked for; --list-outputs names the
// sink; a server killed while sounds play and started again plays the next press. No timing
// is asserted.
#include "component/audio_engine.h"
#include "component/audio_player.h"
#include "component/output/pulse_output.h"
#include "support/fixtures.h"
#include "support/player_process.h"
#include "support/private_pipewire.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

using selvio::AudioEngine;
using selvio::AudioPlayer;
using namespace selvio::test;

namespace {

constexpr int kServerStartMs = 10000;
constexpr int kHeardMs = 5000;
const QString kSink = QStringLiteral("selvio_test");

// Records the sink's monitor and tells whether anything but silence came through.
class MonitorRecorder {
public:
    MonitorRecorder() {
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] { scan(); });
        parec_.start(QStringLiteral("parec"),
                     {QStringLiteral("--device=") + kSink + QStringLiteral(".monitor"),
                      QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                      QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                      QStringLiteral("--latency-msec=20")});
    }
    ~MonitorRecorder() {
        parec_.kill();
        parec_.waitForFinished(3000);
    }
    bool started() { return parec_.waitForStarted(3000); }
    bool heard() const { return heard_; }

private:
    void scan() {
        pending_ += parec_.readAllStandardOutput();
        const qsizetype whole =
            pending_.size() - pending_.size() % static_cast<qsizetype>(sizeof(float));
        for (qsizetype at = 0; at < whole; at += static_cast<qsizetype>(sizeof(float))) {
            float sample = 0.0f;
            std::memcpy(&sample, pending_.constData() + at, sizeof sample);
            if (std::fabs(sample) > 0.01f) heard_ = true;
        }
        pending_.remove(0, whole);
    }

    QProcess parec_;
    QByteArray pending_;
    bool heard_ = false;
};

}  // namespace

class TestSoundServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString tone_;
    QString longTone_;
    std::unique_ptr<QProcess> server_;

    static bool pipeWire() { return qgetenv("SELVIO_TEST_SERVER") == "pipewire"; }
    static QString expectedKind() {
        return pipeWire() ? QStringLiteral("pipewire") : QStringLiteral("pulseaudio");
    }
    QString runtimeDir() const { return dir_.filePath(QStringLiteral("runtime")); }
    // Where PulseAudio's protocol is served: by PulseAudio itself, or by pipewire-pulse.
    QString socketPath() const {
        return runtimeDir() +
               (pipeWire() ? QStringLiteral("/pulse/native") : QStringLiteral("/native"));
    }

    // Starts the server and waits until it answers with its null sink listed.
    bool startServer() {
        server_ = std::make_unique<QProcess>();
        if (pipeWire())
            return startPrivatePipeWire(*server_, runtimeDir(), true) && waitForSink(true);
        prepareServerProcess(*server_, runtimeDir());
        // -n: only the modules named here. Run as root (as in CI) it warns and goes on.
        server_->start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=error"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socketPath(),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink rate=48000 channels=2 format=float32le sink_name=") +
                 kSink});
        if (!server_->waitForStarted(3000)) return false;
        return waitForSink(false);
    }

    // pipewire-pulse answers before its own link to PipeWire is ready and refuses the null sink
    // until then, so its loading is tried again.
    bool loadNullSink() {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                     QStringLiteral("sink_name=") + kSink, QStringLiteral("rate=48000"),
                     QStringLiteral("channels=2"), QStringLiteral("format=float32le")});
        return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit &&
               pactl.exitCode() == 0;
    }

    // The session manager links streams to the default sink; it names one once it took in the
    // sink, which may come a moment after the sink is listed.
    static QString defaultSink() {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        if (!pactl.waitForFinished(3000) || pactl.exitCode() != 0) return QString();
        return QString::fromLocal8Bit(pactl.readAllStandardOutput()).trimmed();
    }

    bool waitForSink(bool load) {
        QElapsedTimer wait;
        wait.start();
        bool loaded = !load;
        while (wait.elapsed() < kServerStartMs && server_->state() == QProcess::Running) {
            if (!loaded) loaded = loadNullSink();
            const auto names = loaded ? selvio::PulseOutput::deviceNames() : std::nullopt;
            if (names && names->contains(kSink) && defaultSink() == kSink) return true;
            QTest::qWait(50);
        }
        return false;
    }

    void killServer() {
        if (!server_) return;
        stopServers(*server_);
        server_.reset();
    }

private slots:
    void initTestCase() {
        const QStringList needed =
            pipeWire() ? QStringList{"pipewire",         "wireplumber", "pipewire-pulse",
                                     "dbus-run-session", "pactl",       "parec"}
                       : QStringList{"pulseaudio", "pactl", "parec"};
        for (const QString& program : needed) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP(qPrintable(program + " is not installed (scripts/setup.sh installs it)"));
        }
        QVERIFY(dir_.isValid());
        QVERIFY(QDir().mkpath(runtimeDir()));
        QVERIFY(QFile::setPermissions(runtimeDir(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        tone_ = dir_.filePath(QStringLiteral("tone.kfa"));
        longTone_ = dir_.filePath(QStringLiteral("long.kfa"));
        QVERIFY(writeWav(tone_, 0.6));
        QVERIFY(writeWav(longTone_, 5.0));
        // This test alone goes through a sound server: no output is forced, and the server is
        // the private one.
        qunsetenv("SELVIO_OUTPUT");
        qputenv("PULSE_SERVER", ("unix:" + socketPath()).toLocal8Bit());
        qputenv("PIPEWIRE_RUNTIME_DIR", runtimeDir().toLocal8Bit());
        QVERIFY(startServer());
    }

    void cleanupTestCase() {
        killServer();
        AudioEngine::configure({});
    }

    void soundReachesTheMonitor_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("default output") << QString();
        QTest::newRow("the sink by name") << kSink;
        QTest::newRow("a missing device: the default output") << QStringLiteral("no-such-device");
    }

    void soundReachesTheMonitor() {
        QFETCH(QString, device);
        AudioEngine::configure({.outputDevice = device});
        MonitorRecorder monitor;
        QVERIFY(monitor.started());
        QWidget host;
        auto* player = new AudioPlayer(&host);
        QSignalSpy ended(player, &AudioPlayer::PlayEnd);
        player->OpenFile(tone_);
        QCOMPARE(player->FileName(), tone_);
        QCOMPARE(AudioEngine::instance()->stats().outputKind, expectedKind());
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.heard(), kHeardMs);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kHeardMs);
    }

    void listOutputsNamesTheSink() {
        PlayerProcess player;
        QVERIFY(player.launch({QStringLiteral("--list-outputs")}));
        QVERIFY(player.finish(10000));
        QCOMPARE(player.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(player.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(kSink), qPrintable(lines.join(QLatin1Char(','))));
    }

    // The server dies while two sounds play: both end; it comes back, and the next press sounds.
    void serverKilledWhilePlayingThenRestarted() {
        AudioEngine::configure({});
        QWidget host;
        auto* first = new AudioPlayer(&host);
        auto* second = new AudioPlayer(&host);
        QSignalSpy firstEnded(first, &AudioPlayer::PlayEnd);
        QSignalSpy secondEnded(second, &AudioPlayer::PlayEnd);
        {
            MonitorRecorder monitor;
            QVERIFY(monitor.started());
            for (AudioPlayer* player : {first, second}) {
                player->OpenFile(longTone_);
                player->Play();
            }
            QTRY_VERIFY_WITH_TIMEOUT(monitor.heard(), kHeardMs);
        }
        killServer();
        QTRY_COMPARE_WITH_TIMEOUT(firstEnded.count(), 1, kHeardMs);
        QTRY_COMPARE_WITH_TIMEOUT(secondEnded.count(), 1, kHeardMs);
        QVERIFY(first->State() != AudioPlayer::StatePlaying);

        QVERIFY(startServer());
        MonitorRecorder monitor;
        QVERIFY(monitor.started());
        first->setFileName(QString());
        first->OpenFile(tone_);
        QCOMPARE(first->FileName(), tone_);
        first->Play();
        QCOMPARE(first->State(), AudioPlayer::StatePlaying);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.heard(), kHeardMs);
        QTRY_COMPARE_WITH_TIMEOUT(firstEnded.count(), 2, kHeardMs);
    }
};

QTEST_MAIN(TestSoundServer)
#include "test_sound_server.moc"
