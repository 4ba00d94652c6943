// Build-time generator of the fourteen stock jingles 00.kfa .. 13.kfa.
//
// Every jingle is a score (scores.cpp) played by a small synthesizer (synth.h): additive and FM
// voices with envelopes, noise-based drums, a stereo echo and a small reverb. The noise is a hash
// of the sample index, so every build writes the same files. The files are 16-bit stereo FLAC at
// 44.1 kHz with short fades so they start and end without a click. All are brought to one
// integrated loudness (EBU R128), the highest at which every one stays at or below -1 dBTP true
// peak, so that the wall sounds even with no loudness target set; their figures are printed.
//
// Usage: make_jingles OUTPUT_FOLDER

#include "component/loudness.h"
#include "resources/stock_sounds.h"
#include "resources/tools/scores.h"
#include "resources/tools/synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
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

selvio::Loudness measure(const std::vector<float>& samples) {
    const auto figures = selvio::measureSamples(samples, 2, selvio::jingles::kRate);
    return figures.value_or(selvio::Loudness{});
}

void scale(std::vector<float>& samples, double db) {
    const auto factor = static_cast<float>(std::pow(10.0, db / 20.0));
    for (float& sample : samples) sample *= factor;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jingles OUTPUT_FOLDER\n");
        return 2;
    }
    std::vector<std::vector<float>> jingles;
    double common = HUGE_VAL;  // the loudness every jingle can reach without passing the peak
    for (int i = 0; i < selvio::stock::kStockCount; ++i) {
        const selvio::stock::Sound sound =
            selvio::stock::kStockSounds[static_cast<std::size_t>(i)].sound;
        selvio::jingles::Track track = selvio::jingles::score(sound);
        jingles.push_back(selvio::jingles::master(track));
        const selvio::Loudness figures = measure(jingles.back());
        common = std::min(common, figures.integrated + selvio::kMaxTruePeakDbtp - figures.truePeak);
    }
    for (int i = 0; i < selvio::stock::kStockCount; ++i) {
        std::vector<float>& samples = jingles[static_cast<std::size_t>(i)];
        scale(samples, common - measure(samples).integrated);
        const selvio::Loudness figures = measure(samples);
        const std::string name = selvio::stock::fileName(i);
        std::printf("%s: %.1f LUFS, loudness range %.1f LU, true peak %.1f dBTP\n", name.c_str(),
                    figures.integrated, figures.range, figures.truePeak);
        if (!write(std::string(argv[1]) + "/" + name, samples)) return 1;
    }
    return 0;
}
