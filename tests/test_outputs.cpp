// The outputs' parts that need no sound server: which outputs a choice tries and in what order,
// the environment's choice over the settings', a named output tried alone (no server answering
// here), and the PulseAudio output's copy of the audio it queued, read back and written over.
#include "component/output/audio_output.h"
#include "component/output/queued_copy.h"

#include <QTemporaryDir>
#include <QtTest>

#include <numeric>
#include <vector>

using selvio::QueuedCopy;

namespace {

// Frame f of a counting signal holds f * channels + c in channel c.
std::vector<float> counting(std::uint64_t fromFrame, std::size_t frames, int channels) {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    std::iota(samples.begin(), samples.end(), static_cast<float>(fromFrame * channels));
    return samples;
}

// Restores an environment variable as it was when made.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name)
        : name_(name), set_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ~EnvironmentGuard() {
        if (set_) {
            qputenv(name_, value_);
        } else {
            qunsetenv(name_);
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* name_;
    bool set_;
    QByteArray value_;
};

}  // namespace

class TestOutputs : public QObject {
    Q_OBJECT

private slots:
    void outputsTried_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("tried");
        const QStringList all{"pipewire", "pulseaudio", "sdl"};
        QTest::newRow("none: every output, the servers' own first") << QString() << all;
        QTest::newRow("pipewire alone") << "pipewire" << QStringList{"pipewire"};
        QTest::newRow("pulseaudio alone") << "pulseaudio" << QStringList{"pulseaudio"};
        QTest::newRow("sdl alone") << "sdl" << QStringList{"sdl"};
        QTest::newRow("any case, spaces around") << "  PulseAudio " << QStringList{"pulseaudio"};
        QTest::newRow("a name of none: every output") << "alsa" << all;
        QTest::newRow("SDL's driver's name is no output's") << "pulse" << all;
        QTest::newRow("only spaces") << "   " << all;
    }

    void outputsTried() {
        QFETCH(QString, choice);
        QFETCH(QStringList, tried);
        QCOMPARE(selvio::outputsToTry(choice), tried);
        QCOMPARE(selvio::outputNames(), (QStringList{"pipewire", "pulseaudio", "sdl"}));
    }

    void environmentChoiceComesFirst_data() {
        QTest::addColumn<QByteArray>("environment");  // empty: unset
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("effective");
        QTest::newRow("neither") << QByteArray() << QString() << QString();
        QTest::newRow("the settings'") << QByteArray() << "pulseaudio"
                                       << "pulseaudio";
        QTest::newRow("the environment's") << QByteArray("sdl") << QString() << "sdl";
        QTest::newRow("the environment's over the settings'") << QByteArray("sdl") << "pipewire"
                                                              << "sdl";
    }

    void environmentChoiceComesFirst() {
        QFETCH(QByteArray, environment);
        QFETCH(QString, configured);
        QFETCH(QString, effective);
        const EnvironmentGuard guard("SELVIO_OUTPUT");
        if (environment.isEmpty()) {
            qunsetenv("SELVIO_OUTPUT");
        } else {
            qputenv("SELVIO_OUTPUT", environment);
        }
        QCOMPARE(selvio::effectiveOutputChoice(configured), effective);
    }

    // Where the output named does not open, no other is tried in its place; SDL_AUDIODRIVER
    // chooses SDL's driver only.
    void namedOutputIsTriedAlone_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QByteArray>("sdlDriver");
        QTest::addColumn<QString>("kind");  // empty: nothing opens
        QTest::newRow("sdl, its dummy driver") << "sdl" << QByteArray("dummy") << "dummy";
        QTest::newRow("sdl, a driver that does not exist")
            << "sdl" << QByteArray("no-such-driver") << QString();
        QTest::newRow("pipewire, no server") << "pipewire" << QByteArray("dummy") << QString();
        QTest::newRow("pulseaudio, no server") << "pulseaudio" << QByteArray("dummy") << QString();
    }

    void namedOutputIsTriedAlone() {
        QFETCH(QString, choice);
        QFETCH(QByteArray, sdlDriver);
        QFETCH(QString, kind);
        QTemporaryDir noServer;
        QVERIFY(noServer.isValid());
        const EnvironmentGuard driver("SDL_AUDIODRIVER");
        const EnvironmentGuard pipeWire("PIPEWIRE_RUNTIME_DIR");
        const EnvironmentGuard pulse("PULSE_SERVER");
        qputenv("SDL_AUDIODRIVER", sdlDriver);
        // Sockets in an empty folder: no server answers, however the machine is set up.
        qputenv("PIPEWIRE_RUNTIME_DIR", noServer.path().toLocal8Bit());
        qputenv("PULSE_SERVER", ("unix:" + noServer.filePath("native")).toLocal8Bit());
        const selvio::OutputRequest request{selvio::DeviceFormat{48000, 2}, 512, QString()};
        const auto output = selvio::openOutput(choice, request);
        QCOMPARE(output ? output->kind() : QString(), kind);
        if (output) QVERIFY(output->format().rate > 0 && output->periodFrames() > 0);
    }

    // capacity: frames the copy holds; chunk: frames appended at a time.
    void queuedCopyReadsBackTheLastFrames_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("chunks");
        QTest::newRow("stereo, within the ring") << 64 << 2 << 10 << 5;
        QTest::newRow("stereo, wrapped many times") << 64 << 2 << 10 << 50;
        QTest::newRow("stereo, chunks as long as the ring") << 32 << 2 << 32 << 7;
        QTest::newRow("mono, chunks not dividing the ring") << 30 << 1 << 7 << 20;
        QTest::newRow("six channels") << 48 << 6 << 5 << 31;
    }

    void queuedCopyReadsBackTheLastFrames() {
        QFETCH(int, capacity);
        QFETCH(int, channels);
        QFETCH(int, chunk);
        QFETCH(int, chunks);
        QueuedCopy copy(static_cast<std::size_t>(capacity), channels);
        QCOMPARE(copy.capacityFrames(), static_cast<std::size_t>(capacity));
        std::uint64_t written = 0;
        for (int n = 0; n < chunks; ++n) {
            copy.append(counting(written, static_cast<std::size_t>(chunk), channels));
            written += static_cast<std::uint64_t>(chunk);
        }
        QCOMPARE(copy.writtenFrames(), written);
        // Every span of the frames still held reads back as written.
        const std::uint64_t held = std::min<std::uint64_t>(written, capacity);
        for (std::uint64_t back = 1; back <= held; ++back) {
            const std::uint64_t from = written - back;
            std::vector<float> got(static_cast<std::size_t>(back * channels));
            copy.read(from, got);
            QCOMPARE(got, counting(from, static_cast<std::size_t>(back), channels));
        }
    }

    // The queued part written again with something changed: read from a frame, rewound there,
    // appended as changed; what came before stays, the changed frames read back changed, and
    // later appends go on after them.
    void queuedCopyWrittenOver() {
        constexpr int kChannels = 2;
        QueuedCopy copy(40, kChannels);
        copy.append(counting(0, 50, kChannels));
        std::vector<float> queued(15 * kChannels);
        copy.read(35, queued);
        QCOMPARE(queued, counting(35, 15, kChannels));
        for (float& sample : queued) sample = -sample;
        copy.rewindTo(35);
        QCOMPARE(copy.writtenFrames(), std::uint64_t{35});
        copy.append(queued);
        copy.append(counting(50, 5, kChannels));
        QCOMPARE(copy.writtenFrames(), std::uint64_t{55});

        std::vector<float> before(20 * kChannels);
        copy.read(15, before);
        QCOMPARE(before, counting(15, 20, kChannels));
        std::vector<float> changed(15 * kChannels);
        copy.read(35, changed);
        QCOMPARE(changed, queued);
        std::vector<float> after(5 * kChannels);
        copy.read(50, after);
        QCOMPARE(after, counting(50, 5, kChannels));
        // Rewinding past what was written changes nothing.
        copy.rewindTo(1000);
        QCOMPARE(copy.writtenFrames(), std::uint64_t{55});
    }
};

QTEST_GUILESS_MAIN(TestOutputs)
#include "test_outputs.moc"
