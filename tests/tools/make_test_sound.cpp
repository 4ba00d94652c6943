// Writes a sine tone in one of the encodings that the end-to-end test feeds to the player.
//
// Usage: make_test_sound PATH FORMAT RATE CHANNELS SECONDS [FREQUENCY]
//   FORMAT: wav-u8 wav-s16 wav-s24 wav-s32 wav-f32 wav-f64 mp3-cbr mp3-vbr flac ogg
// The tone has a constant amplitude from its first to its last frame, so its audible length in
// a recording is its length in the file.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAmplitude = 0.5;

struct Encoding {
    int format;
    int bitrateMode;  // SF_BITRATE_MODE_* for MP3, -1 otherwise
};

const std::map<std::string, Encoding>& encodings() {
    static const std::map<std::string, Encoding> table{
        {"wav-u8", {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, -1}},
        {"wav-s16", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1}},
        {"wav-s24", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, -1}},
        {"wav-s32", {SF_FORMAT_WAV | SF_FORMAT_PCM_32, -1}},
        {"wav-f32", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, -1}},
        {"wav-f64", {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, -1}},
        {"mp3-cbr", {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_BITRATE_MODE_CONSTANT}},
        {"mp3-vbr", {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_BITRATE_MODE_VARIABLE}},
        {"flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, -1}},
        {"ogg", {SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1}},
    };
    return table;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "make_test_sound: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: make_test_sound PATH FORMAT RATE CHANNELS SECONDS [FREQUENCY]\n");
        return 2;
    }
    const std::string path = argv[1];
    const auto found = encodings().find(argv[2]);
    if (found == encodings().end()) return fail(std::string("unknown format ") + argv[2]);
    const int rate = std::atoi(argv[3]);
    const int channels = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    const double frequency = argc == 7 ? std::atof(argv[6]) : 440.0;
    if (rate <= 0 || channels <= 0 || seconds <= 0.0)
        return fail("rate, channels and seconds must be positive");

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = found->second.format;
    if (sf_format_check(&info) == 0)
        return fail("libsndfile cannot write this format at this rate");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return fail("cannot write " + path + ": " + sf_strerror(nullptr));
    if (found->second.bitrateMode >= 0) {
        // libsndfile 1.2.0 reports failure from this command even when it took effect, so the
        // mode is read back instead.
        int mode = found->second.bitrateMode;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        if (sf_command(file, SFC_GET_BITRATE_MODE, nullptr, 0) != mode) {
            sf_close(file);
            return fail("cannot set the bit rate mode");
        }
    }

    const auto frames = static_cast<sf_count_t>(std::lround(seconds * rate));
    std::vector<double> samples(static_cast<std::size_t>(frames) *
                                static_cast<std::size_t>(channels));
    for (sf_count_t n = 0; n < frames; ++n) {
        const double value =
            kAmplitude * std::sin(kTwoPi * frequency * static_cast<double>(n) / rate);
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(n * channels + c)] = value;
    }
    const bool written = sf_writef_double(file, samples.data(), frames) == frames;
    const int closed = sf_close(file);
    if (!written || closed != 0) return fail("cannot write all frames to " + path);
    return 0;
}
