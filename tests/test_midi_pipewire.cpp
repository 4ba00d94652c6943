// The player's MIDI feedback is never taken for a press: the echo's rule as a table, then the
// output port linked to its own input in a private PipeWire. And PipeWire's own MIDI port comes
// back, linked as before, when the server is restarted under a running player.
#include "remote/midi_alsa.h"
#include "remote/midi_parser.h"
#include "remote/midi_pipewire.h"
#include "remote/remote_settings.h"
#include "support/player_process.h"
#include "support/private_pipewire.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace selvio;

namespace {

constexpr int kServerStartMs = 10000;
// How soon after the server listens again the port must be back.
constexpr int kBackMs = 2000;

// PipeWire names the port's node after the program: the player's, or this test's own.
const QString kPlayerNode = QStringLiteral("selvioplayer");

bool toolsInstalled() {
    if (!test::pipeWireInstalled()) return false;
    for (const char* tool : {"pw-link", "pw-mididump", "pw-midiplay"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return false;
    }
    return true;
}

// What pw-link prints with these arguments, against the private server.
QString pwLink(const QProcessEnvironment& env, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("pw-link"), arguments);
    if (!tool.waitForFinished(5000)) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// True when the output of the port on node ours is linked to a port of node.
bool outputLinkedTo(const QProcessEnvironment& env, const QString& ours, const QString& node) {
    const QStringList lines =
        pwLink(env, {QStringLiteral("--links")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].trimmed() != ours + QStringLiteral(":output")) continue;
        for (qsizetype j = i + 1; j < lines.size() && lines[j].contains(QStringLiteral("|->"));
             ++j) {
            if (lines[j].contains(node + QLatin1Char(':'))) return true;
        }
    }
    return false;
}

bool portListed(const QProcessEnvironment& env, const QString& ours) {
    return pwLink(env, {QStringLiteral("--output")}).contains(ours + QStringLiteral(":output"));
}

// A standard MIDI file: after a quarter note of nothing, Note On 60 (velocity 100) on channel 1,
// which stops slot 0 under the default map.
const QByteArray kStopSlot0Song(
    "MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0"
    "MTrk\x00\x00\x00\x09\x83\x60\x90\x3C\x64\x00\xFF\x2F\x00",
    31);

remote::MidiMessage noteOn(int channel, int note, int velocity) {
    return {static_cast<std::uint8_t>(0x90 | (channel - 1)), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}

}  // namespace

class TestMidiPipeWire : public QObject {
    Q_OBJECT

private slots:
    void feedbackEchoIsNoPress_data() {
        QTest::addColumn<bool>("fedBack");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("velocity");
        QTest::addColumn<bool>("echo");
        // What was sent: Note On 39, velocity 127, channel 1 (button 3's pad).
        QTest::newRow("the same note a cycle later") << true << 20 << 1 << 39 << 127 << true;
        QTest::newRow("at the window's end") << true << 200 << 1 << 39 << 127 << true;
        QTest::newRow("after the window: a press") << true << 201 << 1 << 39 << 127 << false;
        QTest::newRow("another velocity: a press") << true << 20 << 1 << 39 << 100 << false;
        QTest::newRow("another channel: a press") << true << 20 << 2 << 39 << 127 << false;
        QTest::newRow("another note: a press") << true << 20 << 1 << 40 << 127 << false;
        QTest::newRow("nothing sent: a press") << false << 20 << 1 << 39 << 127 << false;
    }

    void feedbackEchoIsNoPress() {
        QFETCH(bool, fedBack);
        QFETCH(int, afterMs);
        QFETCH(int, channel);
        QFETCH(int, note);
        QFETCH(int, velocity);
        QFETCH(bool, echo);
        remote::FeedbackEcho feedback;
        constexpr std::int64_t kStart = 1'000'000'000;
        if (fedBack) feedback.sent(noteOn(1, 39, 127), kStart);
        const std::int64_t at = kStart + std::int64_t{afterMs} * 1'000'000;
        QCOMPARE(feedback.echoes(noteOn(channel, note, velocity), at), echo);
        // Only once: the same note again is a press.
        QVERIFY(!feedback.echoes(noteOn(channel, note, velocity), at + 1));
    }

    // The output linked back to the input, as an echoing controller or a wrong link does: the pad's
    // Note On comes back, and is no press; a press from elsewhere after it still is one.
    void ownFeedbackLinkedBackIsNoPress() {
        if (!toolsInstalled())
            QSKIP("PipeWire and its MIDI tools are not installed (scripts/setup.sh installs them)");
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QProcessEnvironment env = test::privateRuntimeEnvironment(runtime.path());
        QProcess server;
        const auto stopServer = qScopeGuard([&] { test::stopServers(server); });
        QVERIFY(test::startPrivatePipeWire(server, runtime.path(), false));
        QTRY_VERIFY_WITH_TIMEOUT(test::pipeWireListening(runtime.path()), kServerStartMs);
        const QByteArray previous = qgetenv("PIPEWIRE_RUNTIME_DIR");
        qputenv("PIPEWIRE_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const auto restoreEnv = qScopeGuard([&] { qputenv("PIPEWIRE_RUNTIME_DIR", previous); });

        QProcess pads;
        pads.setProcessEnvironment(env);
        QByteArray dumped;
        connect(&pads, &QProcess::readyReadStandardOutput,
                [&] { dumped += pads.readAllStandardOutput(); });
        pads.start(QStringLiteral("pw-mididump"), QStringList{});  // its node is "midi-dump"
        QVERIFY(pads.waitForStarted(3000));
        const auto endPads = qScopeGuard([&] {
            pads.kill();
            pads.waitForFinished(3000);
        });

        remote::RemoteSettings settings;
        settings.midiConnect = {QStringLiteral("midi-dump"), QStringLiteral("selvio-test-keys")};
        QList<remote::Command> commands;
        auto port = remote::PipeWireMidiPort::adopt(
            remote::PipeWireMidiPort::startEngine(settings),
            [&](const remote::Command& command) { commands << command; });
        QVERIFY(port != nullptr);
        const QString ours = QCoreApplication::applicationName();
        QTRY_VERIFY_WITH_TIMEOUT(outputLinkedTo(env, ours, QStringLiteral("midi-dump")), 5000);
        pwLink(env, {ours + QStringLiteral(":output"), ours + QStringLiteral(":input")});
        QTRY_VERIFY_WITH_TIMEOUT(outputLinkedTo(env, ours, ours), 5000);

        port->sendState(3, true);
        // The pad's Note On went out: to the pads, and through the link back into the input.
        QTRY_VERIFY2_WITH_TIMEOUT(dumped.contains("Note On"), dumped.constData(), 5000);
        // A press from elsewhere, played after it: once it is in, the echo has been read too.
        const QString song = runtime.filePath(QStringLiteral("stop.mid"));
        {
            QFile file(song);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(kStopSlot0Song), kStopSlot0Song.size());
        }
        QProcess keys;
        test::startMidiPlayer(keys, env, QStringLiteral("selvio-test-keys"), song);
        QVERIFY(keys.waitForStarted(3000));
        const auto endKeys = qScopeGuard([&] {
            keys.kill();
            keys.waitForFinished(3000);
        });
        const remote::Command stop{remote::Action::Stop, 0};
        QTRY_VERIFY_WITH_TIMEOUT(commands.contains(stop), 5000);
        QCOMPARE(commands, QList<remote::Command>{stop});
    }

    // The server is killed and started again under the running player: the port is back within
    // two seconds of the server listening, linked again to MidiConnect's port, and each turn
    // is one line on standard error.
    void portComesBackWithTheServer() {
        if (!toolsInstalled())
            QSKIP("PipeWire and its MIDI tools are not installed (scripts/setup.sh installs them)");
        if (remote::AlsaMidiPort::available())
            QSKIP("with an ALSA sequencer and no bridge to it the player takes the sequencer");
        QTemporaryDir runtime;
        QTemporaryDir config;
        QVERIFY(runtime.isValid() && config.isValid());
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("SelvioPlayer1"))));
        {
            QFile file(config.filePath(QStringLiteral("SelvioPlayer1/SelvioPlayer1.conf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Remote]\nOscPort=0\nMidiConnect=midi-dump\n");
        }
        const QProcessEnvironment env = test::privateRuntimeEnvironment(runtime.path());
        QProcess server;
        const auto stopServer = qScopeGuard([&] { test::stopServers(server); });
        QVERIFY(test::startPrivatePipeWire(server, runtime.path(), false));
        QTRY_VERIFY_WITH_TIMEOUT(test::pipeWireListening(runtime.path()), kServerStartMs);

        // The pads: pw-mididump's node is "midi-dump". It ends with its server.
        QProcess pads;
        pads.setProcessEnvironment(env);
        pads.setStandardOutputFile(QProcess::nullDevice());
        const auto endPads = qScopeGuard([&] {
            pads.kill();
            pads.waitForFinished(3000);
        });
        pads.start(QStringLiteral("pw-mididump"), QStringList{});
        QVERIFY(pads.waitForStarted(3000));

        test::PlayerProcess player(config.path());
        // The private server's environment, around the player's own settings folder.
        for (const QString& name : env.keys()) {
            if (name != QLatin1String("XDG_CONFIG_HOME")) player.setVariable(name, env.value(name));
        }
        QByteArray said;
        connect(&player, &QProcess::readyReadStandardError,
                [&] { said += player.readAllStandardError(); });
        QVERIFY(player.launch());
        QTRY_VERIFY_WITH_TIMEOUT(outputLinkedTo(env, kPlayerNode, QStringLiteral("midi-dump")),
                                 20000);

        test::stopServers(server);
        pads.kill();
        pads.waitForFinished(3000);
        QTRY_VERIFY2_WITH_TIMEOUT(said.contains("PipeWire server went away"), said.constData(),
                                  5000);

        QVERIFY(test::startPrivatePipeWire(server, runtime.path(), false));
        QTRY_VERIFY_WITH_TIMEOUT(test::pipeWireListening(runtime.path()), kServerStartMs);
        QElapsedTimer sinceBack;
        sinceBack.start();
        QTRY_VERIFY_WITH_TIMEOUT(portListed(env, kPlayerNode), kServerStartMs);
        const qint64 backMs = sinceBack.elapsed();
        qInfo() << "port back" << backMs << "ms after the server listened";
        QVERIFY2(backMs <= kBackMs, qPrintable(QString::number(backMs)));
        pads.start(QStringLiteral("pw-mididump"), QStringList{});
        QVERIFY(pads.waitForStarted(3000));
        QTRY_VERIFY_WITH_TIMEOUT(outputLinkedTo(env, kPlayerNode, QStringLiteral("midi-dump")),
                                 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(said.contains("PipeWire is back"), said.constData(), 5000);
        QCOMPARE(said.count("PipeWire server went away"), 1);
        QCOMPARE(said.count("PipeWire is back"), 1);
        QCOMPARE(player.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestMidiPipeWire)
#include "test_midi_pipewire.moc"
