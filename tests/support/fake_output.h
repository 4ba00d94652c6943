#pragma once
// A stand-in for the sound device: an engine configured with its opener() opens its outputs from
// it, and they render only when the test asks, on the test's own thread. Engine tests so run
// without a device and without waiting for one in real time: each render() is what a device's audio
// thread would have asked for over that many frames.

#include "component/audio_engine.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace selvio::test {

class FakeDevice {
public:
    explicit FakeDevice(DeviceFormat format = {}, int periodFrames = 512);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // What the engine opens its outputs by (EngineSettings::opener); outputs so opened may
    // outlive the device.
    OutputOpener opener() const;

    // The next frames of the open output, rendered period by period; silence while none is
    // open or it is not started yet.
    std::vector<float> render(std::size_t frames);
    // From now on every period rendered is heard this long after it is rendered, as a sound
    // server's queue would make it (the default, 0, tells the engine no time at all).
    void setLatency(std::chrono::nanoseconds latency);
    // The device goes away: the open output reports itself lost and renders nothing more.
    void lose();
    // Whether an output can be opened (a machine without sound, or with it back).
    void setAvailable(bool available);
    // How many outputs the engine opened so far, and whether one is open now.
    int openedCount() const;
    bool outputOpen() const;

    // Shared with the outputs opened from it, which may outlive it inside the engine.
    struct State;

private:
    std::shared_ptr<State> state_;
};

// The highest absolute sample of samples.
float peakOf(const std::vector<float>& samples);

}  // namespace selvio::test
