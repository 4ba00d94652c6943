#include "component/output/audio_output.h"

#include "component/output/pipewire_output.h"
#include "component/output/pulse_output.h"
#include "component/output/sdl_output.h"

#include <array>
#include <optional>

namespace selvio {

namespace {

struct NamedOutput {
    const char* name;
    std::unique_ptr<AudioOutput> (*open)(const OutputRequest&);
    std::optional<QStringList> (*deviceNames)();  // nothing when the output does not answer
};

// In the order they are tried. PipeWire first: where it runs, pipewire-pulse would also answer,
// with a longer way to the speakers; SDL last, for every system without a sound server.
constexpr std::array<NamedOutput, 3> kOutputs{{
    {"pipewire", &PipeWireOutput::open, &PipeWireOutput::deviceNames},
    {"pulseaudio", &PulseOutput::open, &PulseOutput::deviceNames},
    {"sdl", &SdlOutput::open, &SdlOutput::deviceNames},
}};

const NamedOutput* outputNamed(const QString& name) {
    for (const NamedOutput& output : kOutputs) {
        if (name == QLatin1String(output.name)) return &output;
    }
    return nullptr;
}

}  // namespace

QStringList outputNames() {
    QStringList names;
    for (const NamedOutput& output : kOutputs) names << QString::fromLatin1(output.name);
    return names;
}

QStringList outputsToTry(const QString& choice) {
    const QString name = choice.trimmed().toLower();
    if (outputNamed(name) != nullptr) return {name};
    return outputNames();
}

QString effectiveOutputChoice(const QString& configured) {
    const QString fromEnvironment = qEnvironmentVariable("SELVIO_OUTPUT");
    return fromEnvironment.isEmpty() ? configured : fromEnvironment;
}

std::unique_ptr<AudioOutput> openOutput(const QString& choice, const OutputRequest& request) {
    for (const QString& name : outputsToTry(choice)) {
        if (auto output = outputNamed(name)->open(request)) return output;
    }
    return nullptr;
}

QStringList listOutputs(const QString& choice) {
    for (const QString& name : outputsToTry(choice)) {
        if (auto names = outputNamed(name)->deviceNames()) return *names;
    }
    return {};
}

}  // namespace selvio
