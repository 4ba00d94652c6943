/*
 * Makes signals of known level for the loudness tests and measures them with ffmpeg as a second
 * meter. toneSequence builds frames stretch by stretch on one running sample counter, and
 * writeProgramme synthesises a chord of changing level; either goes through writeFrames to
 * libsndfile. ffmpegLoudness runs the ebur128 filter with true peak on, keeps the last summary
 * from standard error, and figure() pulls each number out of it by name.
 */
#include "support/loudness_fixtures.h"

#include <sndfile.h>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace selvio::test {

namespace {

// Past this ffmpeg is taken to hang: the test fails instead of waiting for good.
constexpr int kFfmpegTimeoutMs = 60000;

// Looks for name, a colon, whitespace and a decimal or inf, so "I:  -23.0 LUFS" gives -23.0; any
// inf reads as minus infinity, and a missing figure gives NaN for the caller to reject.
double figure(const QString& summary, const QString& name) {
    const QRegularExpression pattern(name + QStringLiteral(R"(:\s+(-?(?:\d+\.\d+|inf)))"));
    const QRegularExpressionMatch match = pattern.match(summary);
    if (!match.hasMatch()) return NAN;
    const QString text = match.captured(1);
    return text.endsWith(QLatin1String("inf")) ? -HUGE_VAL : text.toDouble();
}

}  // namespace

std::vector<float> toneSequence(const std::vector<ToneStretch>& stretches, double frequency,
                                int rate, int channels, double phaseDegrees) {
    std::vector<float> frames;
    const double phase = phaseDegrees * std::numbers::pi / 180.0;
    std::size_t n = 0;
    for (const ToneStretch& stretch : stretches) {
        // dBFS to linear peak: -23 dBFS is 10^(-23/20), about 0.0708, and -6 dBFS about 0.501.
        const double amplitude = std::pow(10.0, stretch.dbfs / 20.0);
        // Each stretch rounds to the nearest frame: 0.25 s at 44100 Hz is 11025 frames.
        const auto count = static_cast<std::size_t>(std::lround(stretch.seconds * rate));
        for (std::size_t i = 0; i < count; ++i, ++n) {
            // n runs on across stretches, so t keeps rising and the sine has no phase jump where
            // the level changes.
            const double t = static_cast<double>(n) / rate;
            const auto v = static_cast<float>(
                amplitude * std::sin(2 * std::numbers::pi * frequency * t + phase));
            for (int c = 0; c < channels; ++c) frames.push_back(v);
        }
    }
    return frames;
}

bool writeFrames(const QString& path, int format, int rate, int channels,
                 const std::vector<float>& frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    const QByteArray name = path.toLocal8Bit();
    SNDFILE* file = sf_open(name.constData(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
    const bool ok = sf_writef_float(file, frames.data(), count) == count;
    return sf_close(file) == 0 && ok;
}

bool writeProgramme(const QString& path, int format, int rate, int channels, double seconds,
                    double levelDb) {
    // Truncates, where toneSequence rounds.
    const auto count = static_cast<std::size_t>(seconds * rate);
    const double level = std::pow(10.0, levelDb / 20.0);
    std::vector<float> frames(count * static_cast<std::size_t>(channels));
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate;
        // Loud and quiet passages (so the gate and the range have work) and a beat every half
        // second with high partials (so the weighting and the true peak do).
        const double passage = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 0.13 * t);
        // beat falls from 1 at each half second to exp(-6), about 0.0025, just before the next.
        const double beat = std::exp(-12.0 * std::fmod(t, 0.5));
        for (int c = 0; c < channels; ++c) {
            // Channel c's 110 and 660 Hz partials are detuned by 1% per channel and its 5200 Hz
            // partial is shifted by c radians, so the channels differ. The weights sum to 1 and
            // passage is at most 1, so a sample's magnitude never exceeds level.
            const double detune = 1.0 + 0.01 * c;
            const double chord = 0.5 * std::sin(2 * std::numbers::pi * 110.0 * detune * t) +
                                 0.3 * std::sin(2 * std::numbers::pi * 660.0 * detune * t) +
                                 0.2 * beat * std::sin(2 * std::numbers::pi * 5200.0 * t + c);
            frames[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(level * passage * chord);
        }
    }
    return writeFrames(path, format, rate, channels, frames);
}

std::optional<FfmpegLoudness> ffmpegLoudness(const QStringList& inputArguments,
                                             const QString& filterOptions) {
    // peak=true makes the filter measure true peak, reported as Peak in the summary; filterOptions
    // follow after a colon.
    QString filter = QStringLiteral("ebur128=peak=true");
    if (!filterOptions.isEmpty()) filter += QLatin1Char(':') + filterOptions;
    QProcess ffmpeg;
    QStringList arguments{QStringLiteral("-nostats"), QStringLiteral("-hide_banner")};
    arguments << inputArguments;
    // "-f null -" throws the decoded output away; only the filter's log on standard error is read.
    arguments << QStringLiteral("-filter_complex") << filter << QStringLiteral("-f")
              << QStringLiteral("null") << QStringLiteral("-");
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // A missing ffmpeg also ends here, as waitForFinished returns false at once for a process that
    // never started; a hung one is killed and reaped before returning.
    if (!ffmpeg.waitForFinished(kFfmpegTimeoutMs)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
        return std::nullopt;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) return std::nullopt;
    const QString output = QString::fromUtf8(ffmpeg.readAllStandardError());
    // The last Summary: marks the end-of-stream summary, and the figures are searched only from
    // there on.
    const qsizetype summary = output.lastIndexOf(QLatin1String("Summary:"));
    if (summary < 0) return std::nullopt;
    const QString text = output.mid(summary);
    FfmpegLoudness figures{figure(text, QStringLiteral("I")), figure(text, QStringLiteral("LRA")),
                           figure(text, QStringLiteral("Peak"))};
    // One missing figure rejects the whole result; an inf one passes as minus infinity.
    if (std::isnan(figures.integrated) || std::isnan(figures.range) || std::isnan(figures.truePeak))
        return std::nullopt;
    return figures;
}

}  // namespace selvio::test
