#include "app/loudness_choice.h"

#include "app/command_line.h"
#include "component/audio_engine.h"
#include "component/loudness.h"
#include "component/sound.h"
#include "settings/settings_file.h"

#include <cstdio>

namespace selvio {

namespace {

QString decimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

std::optional<double> loudnessTargetFromText(const QString& text) {
    return settings::decimalFromText(text, kLoudnessTargetRange);
}

std::optional<double> storedLoudnessTarget(const QSettings& file) {
    return settings::readDecimal(file, kLoudnessTarget, kLoudnessTargetRange, "no target");
}

std::optional<double> storedLoudnessTarget() {
    return storedLoudnessTarget(settings::Reading().settings());
}

bool storeLoudnessTarget(std::optional<double> lufs) {
    return settings::save({{kLoudnessTarget.full(),
                            lufs ? std::optional<QString>(QString::number(*lufs)) : std::nullopt}});
}

int printLoudness(const QStringList& files, std::optional<double> target) {
    int status = 0;
    for (const QString& file : files) {
        const auto figures = measureFile(file, AudioEngine::kRequestedFormat);
        if (!figures) {
            std::fprintf(stderr, "%s: %s: not a sound file that can be read\n", kProgramName,
                         file.toLocal8Bit().constData());
            status = 1;
            continue;
        }
        const double gain = target ? loudnessGainDb(*figures, *target) : 0.0;
        const QString line = QStringList{decimal(figures->integrated), decimal(figures->range),
                                         decimal(figures->truePeak), decimal(gain), file}
                                 .join(QLatin1Char('\t'));
        std::printf("%s\n", line.toLocal8Bit().constData());
    }
    std::fflush(stdout);
    return status;
}

}  // namespace selvio
