// The entry procedure: read the command line once, then create the main window, which loads
// itself, and show it. A command line that names a command for the running instance
// (selvioplayer --press 3, as shortcuts bound before the command client existed run it) is read
// and sent by the command client's own reader instead (instance/command_line.h), in this process;
// selvioplayer-ctl does the same without loading Qt.
#include "app/close_signals.h"
#include "app/command_line.h"
#include "app/dialog_translation.h"
#include "app/loudness_choice.h"
#include "app/main_window.h"
#include "app/output_choice.h"
#include "app/playback_settings.h"
#include "app/studio_cart_wall.h"
#include "app/window_platform.h"
#include "base/error_line.h"
#include "base/program_path.h"
#include "component/audio_engine.h"
#include "instance/command_line.h"
#include "instance/commands.h"
#include "instance/server.h"
#include "instance/settings_handover.h"
#include "playlog/played_log.h"
#include "remote/remote.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QFile>
#include <QPointer>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace {

void nameApplication() {
    const QString name = QString::fromLatin1(selvio::settings::kApplication);
    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setApplicationName(name);
}

// --list-outputs and --output NAME, handled before any window exists, so that they work without
// a display. --list-outputs ends the program; --output stores the choice and the program starts.
// Returns an exit status when the program ends here.
std::optional<int> handleOutputOptions(const selvio::CommandLine& commandLine, int argc,
                                       char** argv) {
    if (!commandLine.listOutputs && !commandLine.outputDevice) return std::nullopt;
    const QCoreApplication core(argc, argv);
    nameApplication();
    if (commandLine.listOutputs) {
        selvio::printOutputs();
        return 0;
    }
    if (!selvio::storeOutputDevice(*commandLine.outputDevice)) return 1;
    return std::nullopt;
}

// --loudness-target stores the target (or removes it) and the program starts; --measure prints
// the files' figures with the target now in force and ends, needing no display. Returns an exit
// status when the program ends here.
std::optional<int> handleLoudnessOptions(const selvio::CommandLine& commandLine) {
    if (commandLine.setsLoudnessTarget && !selvio::storeLoudnessTarget(commandLine.loudnessTarget))
        return 1;
    if (commandLine.measureFiles.isEmpty()) return std::nullopt;
    return selvio::printLoudness(commandLine.measureFiles, selvio::storedLoudnessTarget());
}

// --played-log FOLDER stores the folder (the empty text removes it) and the program starts.
// Returns an exit status when the program ends here.
std::optional<int> handleLogOptions(const selvio::CommandLine& commandLine) {
    if (commandLine.playedFolder && !selvio::playlog::storePlayedFolder(*commandLine.playedFolder))
        return 1;
    return std::nullopt;
}

// The font configuration takes some ten milliseconds to read, and the window's captions need it
// before the window can show. Read on a thread of its own while Qt connects to the display, it is
// ready when the window asks. fontconfig's set-up is thread-safe: should the GUI thread ask while
// it is still being read, that costs no more than reading it there. Detached: nothing waits for
// it, and it holds nothing the program needs at exit.
void readFontConfigurationAhead() {
    std::thread([] { FcInit(); }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    if (selvio::instance::namesCommand(argc, argv))
        return selvio::instance::runCommandLine(argc, argv);
    const selvio::CommandLine commandLine = selvio::readCommandLine(argc, argv);
    if (!commandLine.opensWindow) return commandLine.exitStatus;
    if (const auto status = handleLoudnessOptions(commandLine)) return *status;
    if (const auto status = handleOutputOptions(commandLine, argc, argv)) return *status;
    if (const auto status = handleLogOptions(commandLine)) return *status;
    // The output and the loudness target, kept in the settings file above: an instance that runs
    // takes them too, and this run ends.
    selvio::instance::Handover handover;
    handover.outputDevice = commandLine.outputDevice;
    if (commandLine.setsLoudnessTarget) handover.loudnessTarget = commandLine.loudnessTarget;
    if (const auto status = selvio::instance::handSettingsOver(handover)) return *status;

    // The program's own folder, where its stock sounds lie and where Qt looks for plugins beside
    // it: never one guessed from the working folder.
    const auto programFolder = selvio::programFolder();
    if (!programFolder) {
        selvio::errorLine(
            "cannot find its own program file (/proc/self/exe cannot be read); not starting");
        return 1;
    }

    readFontConfigurationAhead();
    selvio::chooseFramedPlatform();
    QApplication app(argc, argv);
    nameApplication();
    // No application display name: Qt would append it to the dialogs' captions.
    QGuiApplication::setDesktopFileName(QStringLiteral("selvioplayer"));
    selvio::installDialogTranslation(app);

    // A second start brings the running instance's window to the front instead of sharing the
    // settings file with it.
    selvio::instance::Server instance(selvio::instance::Server::socketPathHere());
    if (!instance.isFirst()) return instance.exitStatus();

    // The engine's settings, how a STOP press ends a sound and the played log, from one reading
    // of the settings file. The log outlives the window, whose close tells it the plays the close
    // ends, and has its writer finish the last lines (for a short while at most) after the window
    // is gone.
    selvio::EngineSettings engineSettings;
    double stopFadeSeconds = 0.0;
    std::unique_ptr<selvio::playlog::PlayedLog> playedLog;
    {
        const selvio::settings::Reading stored;
        stopFadeSeconds = selvio::storedStopFadeSeconds(stored.settings());
        playedLog = selvio::playlog::PlayedLog::fromSettings(stored.settings());
        engineSettings = {.outputDevice = selvio::storedOutputDevice(stored.settings()),
                          .outputChoice = selvio::storedOutputChoice(stored.settings()),
                          .loudnessTarget = selvio::storedLoudnessTarget(stored.settings()),
                          .measureCacheFile = selvio::measure_file::defaultPath(),
                          .limitSum = selvio::storedLimiter(stored.settings())};
    }
    selvio::AudioEngine::configure(engineSettings);

    selvio::frmStudio window(QFile::decodeName(QByteArray::fromStdString(*programFolder)));
    window.setStopFadeSeconds(stopFadeSeconds);
    window.setPlayedLog(playedLog.get());
    instance.setWindow(&window);
    selvio::CloseOnSignals closeOnSignals(&window);
    window.show();
    // OSC and MIDI presses, from the first paint on; the window owns its cart wall.
    auto* cartWall = new selvio::StudioCartWall(window);
    selvio::remote::Remote::startAfterFirstPaint(window, *cartWall);
    // The commands and settings of later runs, on the same wall; the wall owns what runs them.
    const QPointer commands = new selvio::instance::Commands(
        *cartWall, [&window] { return window.buttonSoundPaths(); }, engineSettings);
    instance.setRequestHandler([commands](const selvio::instance::Request& request) {
        return commands ? commands->take(request) : std::string_view("refused closing");
    });
    return QApplication::exec();
}
