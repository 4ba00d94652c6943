#pragma once
// Output through SDL: ALSA, JACK, SDL's dummy and disk drivers, and whatever SDL_AUDIODRIVER names.

#include "component/audio_output.h"

#include <atomic>
#include <cstdint>

namespace selvio {

class SdlOutput final : public AudioOutput {
public:
    // Null when no device opens. A named device that does not open gives the default one.
    static std::unique_ptr<SdlOutput> open(const OutputRequest& request, RenderFunction render);
    static QStringList deviceNames();
    ~SdlOutput() override;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    DeviceFormat format() const override { return format_; }
    int periodFrames() const override { return periodFrames_; }
    void start() override;
    bool lost() const override;
    bool realtime() const override { return realtime_.load(std::memory_order_relaxed); }
    QString kind() const override;

private:
    explicit SdlOutput(RenderFunction render) : render_(std::move(render)) {}
    static void callback(void* userdata, std::uint8_t* stream, int len);

    RenderFunction render_;
    std::uint32_t device_ = 0;
    DeviceFormat format_;
    int periodFrames_ = 0;
    bool realtimeAsked_ = false;  // audio thread only
    std::atomic<bool> realtime_{false};
};

}  // namespace selvio
