#include "app/loudness_choice.h"

#include "app/command_line.h"
#include "base/error_line.h"
#include "component/audio_engine.h"
#include "component/loudness.h"
#include "component/sound.h"
#include "settings/settings_file.h"

#include <QLocale>

#include <cstdio>

namespace selvio {

namespace {

QString decimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

std::optional<double> loudnessTargetFromText(const QString& text) {
    return settings::decimalFromText(text, kLoudnessTargetRange);
}

std::optional<double> storedLoudnessTarget(const QSettings& file) {
    return settings::readDecimal(file, kLoudnessTarget);
}

std::optional<double> storedLoudnessTarget() {
    return storedLoudnessTarget(settings::Reading().settings());
}

bool storeLoudnessTarget(std::optional<double> lufs) {
    // The fewest digits that read back as the very number given: six significant ones would
    // keep a target typed more finely (or a tiny one, -1e-320) as another number.
    const auto text =
        lufs ? std::optional<QString>(QString::number(*lufs, 'g', QLocale::FloatingPointShortest))
             : std::nullopt;
    return settings::save({{kLoudnessTarget.full(), text}});
}

int printLoudness(const QStringList& files, std::optional<double> target) {
    int status = 0;
    for (const QString& file : files) {
        const FileLoudness measured = measureWholeFile(file, AudioEngine::kRequestedFormat);
        // Figures of part of a file (one cut short, or changed while read) are no file's figures.
        if (!measured.problem.isEmpty() || !measured.figures) {
            errorLine("%s: %s", file.toLocal8Bit().constData(),
                      measured.problem.toLocal8Bit().constData());
            status = 1;
            continue;
        }
        const auto& figures = measured.figures;
        const double gain = target ? loudnessGainDb(*figures, *target) : 0.0;
        const QString line = QStringList{decimal(figures->integrated), decimal(figures->range),
                                         decimal(figures->truePeak), decimal(gain), file}
                                 .join(QLatin1Char('\t'));
        std::printf("%s\n", line.toLocal8Bit().constData());
        // Said apart, on standard error: a script reading the figures keeps its one line a file.
        if (figures->nonFinite > 0)
            errorLine(
                "%s: %zu samples are no finite number (measured and played as silence for NaN, "
                "full scale for infinity)",
                file.toLocal8Bit().constData(), figures->nonFinite);
    }
    std::fflush(stdout);
    return status;
}

}  // namespace selvio
