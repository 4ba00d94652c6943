#pragma once
// What an output plays, and in what format: the outputs know the audio they render only through
// this, so that they stand below the engine that feeds them (the mixer is the program's source; a
// test may give its own).

#include <cstdint>
#include <span>

namespace selvio {

class WakeUp;

// The sample rate and channel count of the output device; samples are always float32.
struct DeviceFormat {
    int rate = 48000;
    int channels = 2;
    bool operator==(const DeviceFormat&) const = default;
};

// How far back renderOver can reach into audio already rendered: the deepest queue that an
// output may rewrite.
inline constexpr double kRewritableSeconds = 0.25;

class AudioSource {
public:
    virtual ~AudioSource() = default;

    // Audio thread: fills out (interleaved float frames) with the next audio, whose first frame
    // leaves the speakers at heardNs (steady clock), as well as the output knows; 0 when it
    // cannot tell.
    virtual void render(std::span<float> out, std::int64_t heardNs) = 0;
    // Audio thread, for an output that can replace audio it already queued but not yet played:
    // queued is the end of what was rendered last. Writes what changed since over it; false, and
    // queued untouched, when nothing did.
    virtual bool renderOver(std::span<float> queued) = 0;
    // GUI thread: wake (or null for none) is signalled whenever there is new work for
    // renderOver, for an output whose audio thread waits on descriptors rather than being called
    // each period.
    virtual void wakeOnCommands(const WakeUp* wake) = 0;
};

}  // namespace selvio
