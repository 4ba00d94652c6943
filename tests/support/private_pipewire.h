#pragma once
// A private PipeWire for a test or a benchmark: PipeWire and WirePlumber (and pipewire-pulse when
// asked) under a D-Bus session of their own, in a runtime folder of their own, so that nothing
// of the user's desktop is touched.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace selvio::test {

// True when PipeWire, WirePlumber and dbus-run-session are installed.
bool pipeWireInstalled();

// The environment for the servers and their clients: every runtime folder, and HOME, the one given.
QProcessEnvironment privateRuntimeEnvironment(const QString& runtimeDir);

// Readies a sound server's process for runtimeDir: that environment, its output discarded, and a
// process group of its own so that stopServers ends it with every child.
void prepareServerProcess(QProcess& server, const QString& runtimeDir);

// Starts the servers in runtimeDir, in a process group of their own so that stopServers ends
// every one of them. WirePlumber and pipewire-pulse give up when PipeWire does not answer yet, so
// they start once its socket is there. A socket left by a killed server is removed first: it
// would pass for the new one's. False when the session could not be started.
bool startPrivatePipeWire(QProcess& server, const QString& runtimeDir, bool withPulse);

// True once PipeWire listens in runtimeDir.
bool pipeWireListening(const QString& runtimeDir);

// Ends the servers started by startPrivatePipeWire (or any process started as a group leader).
void stopServers(QProcess& server);

// Starts pw-midiplay in env playing the MIDI file song from a node named nodeName, as a
// controller's keys would: unlinked, so that the test links it (or the player connects to it).
void startMidiPlayer(QProcess& player, const QProcessEnvironment& env, const QString& nodeName,
                     const QString& song);

}  // namespace selvio::test
