#pragma once
// Sounds of known loudness that the tests make, and ffmpeg's ebur128 filter as a second meter.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace selvio::test {

// One stretch of a tone sequence: a sine at this peak level for this long.
struct ToneStretch {
    double dbfs = -23.0;
    double seconds = 1.0;
};

// Interleaved float frames of a sine played through the stretches, the same on every channel;
// phaseDegrees shifts its start (the true-peak cases sample a sine between its peaks).
std::vector<float> toneSequence(const std::vector<ToneStretch>& stretches, double frequency,
                                int rate, int channels, double phaseDegrees = 0.0);

// Writes programme-like audio: a chord with a beat and a changing level, louder by levelDb for a
// louder programme, different on left and right. False when libsndfile could not write it.
bool writeProgramme(const QString& path, int format, int rate, int channels, double seconds,
                    double levelDb);
// Writes interleaved float frames as they are, in the given libsndfile format.
bool writeFrames(const QString& path, int format, int rate, int channels,
                 const std::vector<float>& frames);

// What ffmpeg's ebur128 filter says of an input.
struct FfmpegLoudness {
    double integrated = 0.0;  // LUFS
    double range = 0.0;       // LU
    double truePeak = 0.0;    // dBTP
};
// Runs ffmpeg on the input (inputArguments: what goes before and with -i) with the filter's
// options; nothing when ffmpeg is missing, fails, hangs or prints no summary.
std::optional<FfmpegLoudness> ffmpegLoudness(const QStringList& inputArguments,
                                             const QString& filterOptions = {});

}  // namespace selvio::test
