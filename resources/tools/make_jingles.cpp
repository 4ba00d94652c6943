// Placeholder: writes fourteen short tones as the stock jingles until the real ones land.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jingles OUTPUT_FOLDER\n");
        return 2;
    }
    const int rate = 44100;
    for (int i = 0; i < 14; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.kfa", i);
        const std::string path = std::string(argv[1]) + name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
            return 1;
        }
        std::vector<float> buf(static_cast<size_t>(rate) * 2 * 2);
        for (size_t n = 0; n < buf.size() / 2; ++n) {
            const double t = static_cast<double>(n) / rate;
            const auto v = static_cast<float>(0.3 * std::sin(2 * M_PI * (220.0 + 40.0 * i) * t));
            buf[2 * n] = buf[2 * n + 1] = v;
        }
        const sf_count_t frames = static_cast<sf_count_t>(buf.size() / 2);
        const bool ok = sf_writef_float(f, buf.data(), frames) == frames;
        sf_close(f);
        if (!ok) return 1;
    }
    return 0;
}
