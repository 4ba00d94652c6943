#pragma once
// What the running copy does with the requests of later runs (single_instance.h): a command runs
// on the window's cart wall exactly as a remote command does, as one from the command line
// (remote::Origin::Command); an output device or a loudness target, which the run that sent it has
// already kept in the settings file, is handed to the engine as a start with it would hand it,
// and is taken from the next press on.

#include "app/copy_request.h"
#include "base/once_per_second.h"
#include "component/audio_engine.h"
#include "remote/cart_wall.h"

#include <QObject>

#include <string_view>

namespace selvio {

class frmStudio;

class CopyCommands : public QObject {
    Q_OBJECT
public:
    // A child of the wall. settings: what the engine was configured with at start, which a
    // request changes one part of at a time.
    CopyCommands(frmStudio& window, remote::CartWall& wall, EngineSettings settings);

    // Runs the request (not "raise", which the single running copy answers itself) and gives the
    // answer: kAnswerTaken, or kAnswerTakenLater for an output device that waits for the sounds
    // playing now to end.
    std::string_view take(const CopyRequest& request);

private:
    // Another output device is opened only when no sound plays: a sound is never cut off by it.
    void reopenDeviceWhenQuiet();
    void readButtonSoundsAgain();

    frmStudio& window_;
    remote::CartWall& wall_;
    EngineSettings settings_;
    bool reopenDue_ = false;
    OncePerSecond outputReports_;
    OncePerSecond loudnessReports_;
};

}  // namespace selvio
