#include "instance/commands.h"

#include "base/error_line.h"
#include "component/audio_player.h"

#include <cstdio>

namespace selvio::instance {

Commands::Commands(remote::CartWall& wall, SoundPaths buttonSounds, EngineSettings settings)
    : QObject(&wall),
      wall_(wall),
      buttonSounds_(std::move(buttonSounds)),
      settings_(std::move(settings)) {
    connect(&wall_, &remote::CartWall::playStateChanged, this, &Commands::reopenDeviceWhenQuiet);
}

std::string_view Commands::take(const Request& request) {
    switch (request.kind) {
    case Request::Kind::Raise: break;
    case Request::Kind::Command:
        remote::runCommand(wall_, request.command, remote::Origin::Command);
        break;
    case Request::Kind::Output: {
        const QString device = QString::fromStdString(request.outputDevice);
        const bool changed = device != settings_.outputDevice;
        settings_.outputDevice = device;
        AudioEngine::configure(settings_);
        if (outputReports_.allow()) {
            errorLine("the output device is now %s, as 'selvioplayer --output' asked",
                      settings_.outputDevice.isEmpty()
                          ? "the default output"
                          : qPrintable(QStringLiteral("\"%1\"").arg(settings_.outputDevice)));
        }
        if (!changed) break;
        reopenDue_ = true;
        reopenDeviceWhenQuiet();
        if (reopenDue_) return kAnswerTakenLater;
        break;
    }
    case Request::Kind::Loudness:
        settings_.loudnessTarget = request.loudnessTarget;
        AudioEngine::configure(settings_);
        if (loudnessReports_.allow()) {
            errorLine("the loudness target is now %s, as 'selvioplayer --loudness-target' asked",
                      settings_.loudnessTarget
                          ? qPrintable(QStringLiteral("%1 LUFS").arg(*settings_.loudnessTarget))
                          : "off");
        }
        // With a target, the button sounds are measured ahead again, as at start: the next
        // press of each finds it ready.
        if (settings_.loudnessTarget) readButtonSoundsAgain();
        break;
    }
    return kAnswerTaken;
}

void Commands::reopenDeviceWhenQuiet() {
    if (!reopenDue_) return;
    for (int button = 0; button < remote::kButtons; ++button) {
        if (wall_.playing(button)) return;
    }
    reopenDue_ = false;
    AudioEngine* engine = AudioEngine::instance();
    if (engine == nullptr || !engine->deviceOpen()) return;  // the next sound opens the new one
    // Closed as a lost device is, with nothing playing to be told of it; the reading ahead opens
    // the new device at once, so that the next press does not wait for it.
    engine->forceDeviceRestart();
    readButtonSoundsAgain();
}

void Commands::readButtonSoundsAgain() { AudioPlayer::Preload(buttonSounds_()); }

}  // namespace selvio::instance
