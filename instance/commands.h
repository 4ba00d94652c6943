#pragma once
// What the running instance does with the requests of later runs (server.h): a command runs on
// the cart wall exactly as a remote command does, as one from the command line
// (remote::Origin::Command); an output device or a loudness target, which the run that sent it has
// already kept in the settings file, is handed to the engine as a start with it would hand it,
// and is taken from the next press on.

#include "base/once_per_second.h"
#include "component/audio_engine.h"
#include "instance/request.h"
#include "remote/cart_wall.h"

#include <QObject>
#include <QStringList>

#include <functional>

#include <string_view>

namespace selvio::instance {

class Commands : public QObject {
    Q_OBJECT
public:
    // The sounds of the wall's buttons, read ahead again when the output or the target changes.
    using SoundPaths = std::function<QStringList()>;

    // A child of the wall. settings: what the engine was configured with at start, which a
    // request changes one part of at a time.
    Commands(remote::CartWall& wall, SoundPaths buttonSounds, EngineSettings settings);

    // Runs the request (not "raise", which the server answers itself) and gives the
    // answer: kAnswerTaken, or kAnswerTakenLater for an output device that waits for the sounds
    // playing now to end.
    std::string_view take(const Request& request);

private:
    // Another output device is opened only when no sound plays: a sound is never cut off by it.
    void reopenDeviceWhenQuiet();
    void readButtonSoundsAgain();

    remote::CartWall& wall_;
    SoundPaths buttonSounds_;
    EngineSettings settings_;
    bool reopenDue_ = false;
    OncePerSecond outputReports_;
    OncePerSecond loudnessReports_;
};

}  // namespace selvio::instance
