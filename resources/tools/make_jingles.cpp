// Build-time generator of the fourteen stock jingles 00.kfa .. 13.kfa.
//
// Every jingle is a score (scores.cpp) played by a small synthesizer (synth.h): additive and FM
// voices with envelopes, noise-based drums, a stereo echo and a small reverb. The noise is a hash
// of the sample index, so every build writes the same files. The files are 16-bit stereo FLAC at
// 44.1 kHz, peak-normalised to -1 dBFS with short fades so they start and end without a click.
//
// Usage: make_jingles OUTPUT_FOLDER

#include "resources/stock_sounds.h"
#include "resources/tools/scores.h"
#include "resources/tools/synth.h"

#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = selvio::jingles::kRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_jingles: cannot write %s: %s\n", path.c_str(),
                     sf_strerror(nullptr));
        return false;
    }
    const auto frames = static_cast<sf_count_t>(samples.size() / 2);
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jingles OUTPUT_FOLDER\n");
        return 2;
    }
    for (int i = 0; i < selvio::stock::kStockCount; ++i) {
        const selvio::stock::Sound sound =
            selvio::stock::kStockSounds[static_cast<std::size_t>(i)].sound;
        selvio::jingles::Track track = selvio::jingles::score(sound);
        const std::string path = std::string(argv[1]) + "/" + selvio::stock::fileName(i);
        if (!write(path, selvio::jingles::master(track))) return 1;
    }
    return 0;
}
