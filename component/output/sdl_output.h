#pragma once
// Output through SDL: ALSA, JACK, SDL's dummy and disk drivers, and whatever SDL_AUDIODRIVER names.

#include "component/output/audio_output.h"
#include "component/output/output_feed.h"

#include <cstdint>

namespace selvio {

class SdlOutput final : public AudioOutput {
public:
    // Null when no device opens. A named device that does not open gives the default one.
    static std::unique_ptr<AudioOutput> open(const OutputRequest& request);
    // SDL's playback devices, or nothing when SDL's audio does not start.
    static std::optional<QStringList> deviceNames();
    ~SdlOutput() override;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    DeviceFormat format() const override { return format_; }
    int periodFrames() const override { return periodFrames_; }
    void start(AudioSource& source) override;
    bool lost() const override;
    QString kind() const override;
    bool realtime() const override { return feed_.realtime(); }

private:
    SdlOutput() = default;
    bool openDevice(const OutputRequest& request, const QString& device);
    static void callback(void* userdata, std::uint8_t* stream, int len);

    MixFeed feed_;
    std::uint32_t device_ = 0;
    DeviceFormat format_;
    int periodFrames_ = 0;
};

}  // namespace selvio
