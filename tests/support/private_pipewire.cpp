/*
 * Runs PipeWire's servers with every runtime folder and HOME pointed at one folder, under a new
 * session made by setsid in the child. The child's pid is then its process group's id, which
 * stopServers uses to kill every server at once.
 */
#include "support/private_pipewire.h"

#include <QFile>
#include <QStandardPaths>

#include <unistd.h>
#include <csignal>

namespace selvio::test {

namespace {

const QString kSocket = QStringLiteral("pipewire-0");

}  // namespace

bool pipeWireInstalled() {
    for (const char* program : {"pipewire", "wireplumber", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) return false;
    }
    return true;
}

QProcessEnvironment privateRuntimeEnvironment(const QString& runtimeDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "HOME"})
        env.insert(QLatin1String(name), runtimeDir);
    return env;
}

void prepareServerProcess(QProcess& server, const QString& runtimeDir) {
    server.setProcessEnvironment(privateRuntimeEnvironment(runtimeDir));
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // setsid runs in the child before exec, making it leader of a new session and process group.
    server.setChildProcessModifier([] { ::setsid(); });
}

bool startPrivatePipeWire(QProcess& server, const QString& runtimeDir, bool withPulse) {
    // Socket and lock files left by a killed server are removed, else pipeWireListening would take
    // the old socket for the new server's.
    for (const QString& leftover :
         {kSocket, kSocket + QStringLiteral(".lock"), kSocket + QStringLiteral("-manager"),
          kSocket + QStringLiteral("-manager.lock")})
        QFile::remove(runtimeDir + QLatin1Char('/') + leftover);
    prepareServerProcess(server, runtimeDir);
    const QString sessionManagers = withPulse
                                        ? QStringLiteral("wireplumber & pipewire-pulse & wait")
                                        : QStringLiteral("wireplumber & wait");
    server.start(QStringLiteral("dbus-run-session"),
                 {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("pipewire & until [ -S \"$XDG_RUNTIME_DIR/%1\" ]; do sleep 0.05; "
                                 "done; %2")
                      .arg(kSocket, sessionManagers)});
    return server.waitForStarted(3000);
}

bool pipeWireListening(const QString& runtimeDir) {
    return QFile::exists(runtimeDir + QLatin1Char('/') + kSocket);
}

void stopServers(QProcess& server) {
    // A negative pid sends SIGKILL to the whole group; the check skips a process that never
    // started, as kill(0) would reach the test's own group.
    if (server.processId() > 0) ::kill(-static_cast<pid_t>(server.processId()), SIGKILL);
    server.waitForFinished(3000);
}

void startMidiPlayer(QProcess& player, const QProcessEnvironment& env, const QString& nodeName,
                     const QString& song) {
    player.setProcessEnvironment(env);
    player.start(QStringLiteral("pw-midiplay"),
                 {QStringLiteral("-P"), QStringLiteral("node.name=") + nodeName,
                  QStringLiteral("--target"), QStringLiteral("0"), song});
}

}  // namespace selvio::test
