/*
 * Runs the binary at the build's SELVIO_PLAYER_PATH with a copy of the environment that is edited
 * here and applied only by launch(), so setVariable and withoutDisplay must come before it. The
 * settings folder is the one given, exported as XDG_CONFIG_HOME, or else the test's own.
 */
#include "support/player_process.h"

namespace selvio::test {

// environment_ is declared first, so it is already filled when this reads XDG_CONFIG_HOME from it.
PlayerProcess::PlayerProcess(const QString& settingsFolder)
    : settingsFolder_(settingsFolder.isEmpty()
                          ? environment_.value(QStringLiteral("XDG_CONFIG_HOME"))
                          : settingsFolder) {
    if (!settingsFolder.isEmpty()) setVariable(QStringLiteral("XDG_CONFIG_HOME"), settingsFolder);
    setProgram(QStringLiteral(SELVIO_PLAYER_PATH));
}

PlayerProcess::~PlayerProcess() {
    if (state() == NotRunning) return;
    kill();
    waitForFinished(5000);
}

QString PlayerProcess::settingsFile() const {
    return settingsFolder_ + QStringLiteral("/SelvioPlayer1/SelvioPlayer1.conf");
}

void PlayerProcess::setVariable(const QString& name, const QString& value) {
    environment_.insert(name, value);
}

void PlayerProcess::withoutDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment_.remove(QLatin1String(name));
}

bool PlayerProcess::launch(const QStringList& arguments, int timeoutMs) {
    setProcessEnvironment(environment_);
    setArguments(arguments);
    start();
    return waitForStarted(timeoutMs);
}

bool PlayerProcess::finish(int timeoutMs) {
    // Even after the kill the wait is capped at 5 s, so a stuck process cannot hold the test.
    if (waitForFinished(timeoutMs)) return true;
    kill();
    waitForFinished(5000);
    return false;
}

}  // namespace selvio::test
