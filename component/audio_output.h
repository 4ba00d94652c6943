#pragma once
// The output device behind the mixer. Two kinds: the sound server's own API (PulseAudio's, which
// pipewire-pulse also speaks) where a server answers, for the shortest way from a press to the
// speakers; SDL for every other system (ALSA, JACK, and SDL's dummy and disk drivers).
//
// Threads: made, started, asked and destroyed on the GUI thread; the render function runs on
// the output's own audio thread and must not block, lock, allocate or touch a file.

#include "component/sound.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>

namespace selvio {

struct OutputRequest {
    DeviceFormat format;   // asked for; the output may give another rate or channel count
    int periodFrames = 0;  // the most frames one render call should fill
    QString device;        // a name from listOutputs(); empty, or not found: the default output
};

// Audio thread: fills interleaved float frames of the output's format.
using RenderFunction = std::function<void(std::span<float>)>;
// Audio thread: adds the voices started since the last call into audio already queued for the
// device (interleaved, the output's format); false when none was started.
using RenderOverFunction = std::function<bool(std::span<float>)>;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // What the device really runs at; fixed once open.
    virtual DeviceFormat format() const = 0;
    // The most frames a render call asks for (larger requests are rendered in pieces).
    virtual int periodFrames() const = 0;
    // Starts the render calls; the mixer must exist before.
    virtual void start() = 0;
    // GUI thread: true once the device or the sound server has gone away.
    virtual bool lost() const = 0;
    // True when the audio thread runs with real-time scheduling.
    virtual bool realtime() const = 0;
    // Which kind this is, for the benchmark and tests: "pipewire", "pulse" or SDL's driver name.
    virtual QString kind() const = 0;
    // GUI thread, after a command was sent to the mixer: an output that keeps audio queued ahead
    // of the speakers may put a new voice over it at once. Never waits.
    virtual void commandsSent() {}
};

// Opens the output, or null when none can be opened. render and renderOver are called only
// after start(); renderOver only by outputs that can replace queued audio.
std::unique_ptr<AudioOutput> openOutput(const OutputRequest& request, RenderFunction render,
                                        RenderOverFunction renderOver = {});

// The names of the output devices, one per device, the default first where known.
QStringList listOutputs();

}  // namespace selvio
