#pragma once
// The output that plays the mix, one of a table of named outputs: `pipewire` (a PipeWire node of
// its own), `pulseaudio` (PulseAudio's API, which pipewire-pulse also speaks) and `sdl` (ALSA,
// JACK, SDL's dummy and disk drivers: whatever SDL_AUDIODRIVER names). With no output chosen
// they are tried in that order, the shortest way from a press to the speakers first.
//
// Threads: an output is opened, started, asked and destroyed on the GUI thread. Once started it
// renders the mix on its own audio thread, which must never block, lock, allocate or touch a file.

#include "component/output/audio_source.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace selvio {

struct OutputRequest {
    DeviceFormat format;   // asked for; the output may give another rate or channel count
    int periodFrames = 0;  // the most frames one render call should fill
    QString device;        // a name from listOutputs(); empty, or not found: the default output
};

// What every output has. An output that is asked for audio before start() gives silence.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // What the device really runs at; fixed once open.
    virtual DeviceFormat format() const = 0;
    // The most frames a render call asks of the source (larger requests are rendered in pieces).
    virtual int periodFrames() const = 0;
    // Starts rendering the source's audio; the source lives on until the output is destroyed.
    virtual void start(AudioSource& source) = 0;
    // True once the device or the sound server has gone away.
    virtual bool lost() const = 0;
    // The output's name in the table; for SDL, the name of SDL's driver in use.
    virtual QString kind() const = 0;

    // Optional: true when the audio thread runs with real-time scheduling.
    virtual bool realtime() const { return false; }
    // Optional: for an output that writes a change over the audio it has queued but not played
    // (AudioSource::renderOver), how soon after the source is told of it the change is heard;
    // none for one whose changes wait behind its queue.
    virtual std::optional<std::int64_t> rewriteLeadNs() const { return std::nullopt; }
};

// The outputs' names, in the order they are tried when none is chosen.
QStringList outputNames();

// The outputs to try for a choice (a name from outputNames(), in any case, spaces around it
// ignored): that one alone; every output in order when the choice is empty or names none.
QStringList outputsToTry(const QString& choice);

// The choice in force: SELVIO_OUTPUT in the environment when set (the tests name SDL's output so
// that SDL_AUDIODRIVER picks its dummy or disk driver), else the choice given (the settings').
QString effectiveOutputChoice(const QString& configured);

// Opens the first of outputsToTry(choice) that opens, or null when none does.
std::unique_ptr<AudioOutput> openOutput(const QString& choice, const OutputRequest& request);

// The names of the output devices of the first of outputsToTry(choice) that answers, one per
// device, the default first where known.
QStringList listOutputs(const QString& choice);

}  // namespace selvio
