// PipeWire's own MIDI port against a private PipeWire: the port comes back, linked as before, when
// the server is restarted under a running player.
#include "remote/midi_alsa.h"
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

// The port's output as pw-link names it: PipeWire names the node after the program.
const QString kOutput = QStringLiteral("selvioplayer:output");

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

// True when the port's output is linked to a port of node.
bool outputLinkedTo(const QProcessEnvironment& env, const QString& node) {
    const QStringList lines =
        pwLink(env, {QStringLiteral("--links")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].trimmed() != kOutput) continue;
        for (qsizetype j = i + 1; j < lines.size() && lines[j].contains(QStringLiteral("|->"));
             ++j) {
            if (lines[j].contains(node + QLatin1Char(':'))) return true;
        }
    }
    return false;
}

bool portListed(const QProcessEnvironment& env) {
    return pwLink(env, {QStringLiteral("--output")}).contains(kOutput);
}

}  // namespace

class TestMidiPipeWire : public QObject {
    Q_OBJECT

private slots:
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

        QProcess player;
        QProcessEnvironment playerEnv = env;
        playerEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        player.setProcessEnvironment(playerEnv);
        QByteArray said;
        connect(&player, &QProcess::readyReadStandardError,
                [&] { said += player.readAllStandardError(); });
        player.start(QStringLiteral(SELVIO_PLAYER_PATH), QStringList{});
        QVERIFY(player.waitForStarted(5000));
        const auto endPlayer = qScopeGuard([&] {
            player.kill();
            player.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(outputLinkedTo(env, QStringLiteral("midi-dump")), 20000);

        test::stopServers(server);
        pads.kill();
        pads.waitForFinished(3000);
        QTRY_VERIFY2_WITH_TIMEOUT(said.contains("PipeWire server went away"), said.constData(),
                                  5000);

        QVERIFY(test::startPrivatePipeWire(server, runtime.path(), false));
        QTRY_VERIFY_WITH_TIMEOUT(test::pipeWireListening(runtime.path()), kServerStartMs);
        QElapsedTimer sinceBack;
        sinceBack.start();
        QTRY_VERIFY_WITH_TIMEOUT(portListed(env), kServerStartMs);
        const qint64 backMs = sinceBack.elapsed();
        qInfo() << "port back" << backMs << "ms after the server listened";
        QVERIFY2(backMs <= kBackMs, qPrintable(QString::number(backMs)));
        pads.start(QStringLiteral("pw-mididump"), QStringList{});
        QVERIFY(pads.waitForStarted(3000));
        QTRY_VERIFY_WITH_TIMEOUT(outputLinkedTo(env, QStringLiteral("midi-dump")), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(said.contains("PipeWire is back"), said.constData(), 5000);
        QCOMPARE(said.count("PipeWire server went away"), 1);
        QCOMPARE(said.count("PipeWire is back"), 1);
        QCOMPARE(player.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestMidiPipeWire)
#include "test_midi_pipewire.moc"
