#pragma once
// The player program as a process of a test: the program the build made, the settings folder it
// is given, its environment and its arguments, started and waited for in one place. It runs with
// the test's own environment (ctest's: headless, its own settings folder) unless told otherwise,
// and is killed if it still runs when it goes, so that a failed check leaves no player behind.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace selvio::test {

class PlayerProcess : public QProcess {
public:
    // With a settings folder (XDG_CONFIG_HOME) of its own when one is given, else the test's.
    explicit PlayerProcess(const QString& settingsFolder = QString());
    ~PlayerProcess() override;
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // The settings file the player reads and writes in the folder it was given.
    QString settingsFile() const;

    // One variable of the player's environment set.
    void setVariable(const QString& name, const QString& value);
    // No display at all, so that only what the command line does before any window can run.
    void withoutDisplay();

    // Starts the player with the arguments; true once it runs.
    bool launch(const QStringList& arguments = {}, int timeoutMs = 10000);
    // Waits for its end; false, and the player killed, when it has not ended in time.
    bool finish(int timeoutMs = 20000);

private:
    // Before the folder, which defaults to the test's own from it.
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QString settingsFolder_;
};

}  // namespace selvio::test
