/*
 * Makes test sound files. writeTone fills an interleaved float buffer with the same sine on every
 * channel and has libsndfile convert it to the format asked. writeWav is writeTone with 16-bit PCM
 * WAV and the default rate, channels and amplitude, and writeBytes and writeTruncated write raw
 * bytes through QFile for empty or damaged files.
 */
#include "support/fixtures.h"

#include <sndfile.h>
#include <QFile>

#include <cmath>
#include <numbers>
#include <vector>

namespace selvio::test {

bool writeTone(const QString& path, const ToneParameters& spec) {
    SF_INFO info{};
    info.samplerate = spec.sampleRate;
    info.channels = spec.channels;
    info.format = spec.format;
    const QByteArray name = path.toLocal8Bit();
    SNDFILE* file = sf_open(name.constData(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // The frame count truncates: 0.5 s at 44100 Hz is 22050 frames.
    const auto frames = static_cast<sf_count_t>(spec.seconds * spec.sampleRate);
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(spec.channels));
    for (sf_count_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / spec.sampleRate;
        const auto v = static_cast<float>(spec.amplitude *
                                          std::sin(2 * std::numbers::pi * spec.frequency * t));
        for (int c = 0; c < spec.channels; ++c)
            samples[static_cast<size_t>(n * spec.channels + c)] = v;
    }
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    // The file is closed even after a short write; success needs both a full write and a clean
    // close.
    return sf_close(file) == 0 && ok;
}

bool writeWav(const QString& path, double seconds, double frequency) {
    ToneParameters spec;
    spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    spec.seconds = seconds;
    spec.frequency = frequency;
    return writeTone(path, spec);
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Truncate makes a shorter file wholly replace a longer one left at the same path.
    return file.write(bytes) == bytes.size();
}

bool writeTruncated(const QString& source, const QString& target, qint64 bytes) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // read returns fewer bytes when source is shorter than bytes, so the copy is then the whole
    // source.
    return writeBytes(target, in.read(bytes));
}

}  // namespace selvio::test
