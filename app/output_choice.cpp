#include "app/output_choice.h"

#include "component/output/audio_output.h"
#include "settings/settings_file.h"

#include <cstdio>

namespace selvio {

namespace {

// The text stored under the group's key; empty when absent or no text.
QString storedText(const QSettings& file, const char* key) {
    return settings::readText(file, settings::fullKey(kOutputGroup, key), QString())
        .value_or(QString());
}

}  // namespace

QString storedOutputDevice(const QSettings& file) { return storedText(file, kOutputDeviceKey); }
QString storedOutputDevice() { return storedOutputDevice(settings::Reading().settings()); }

QString storedOutputChoice(const QSettings& file) { return storedText(file, kOutputApiKey); }
QString storedOutputChoice() { return storedOutputChoice(settings::Reading().settings()); }

bool storeOutputDevice(const QString& name) {
    return settings::save({{settings::fullKey(kOutputGroup, kOutputDeviceKey), name}});
}

void printOutputs() {
    const QStringList names = listOutputs(effectiveOutputChoice(storedOutputChoice()));
    for (const QString& name : names) std::printf("%s\n", name.toLocal8Bit().constData());
    std::fflush(stdout);
}

}  // namespace selvio
