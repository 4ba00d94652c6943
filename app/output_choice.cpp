/*
 * Reads and writes the output group's keys through the settings helpers. Each reader either takes
 * a reading already made or makes a fresh one. The listing prints the devices of the effective
 * output choice.
 */
#include "app/output_choice.h"

#include "component/output/audio_output.h"
#include "settings/settings_file.h"

#include <cstdio>

namespace selvio {

QString storedOutputDevice(const QSettings& file) {
    return settings::readText(file, kOutputDevice, QString(), "the default output");
}
QString storedOutputDevice() { return storedOutputDevice(settings::Reading().settings()); }

QString storedOutputChoice(const QSettings& file) {
    return settings::readChoice(file, kOutputApi, outputNames(), "the first output that opens");
}
QString storedOutputChoice() { return storedOutputChoice(settings::Reading().settings()); }

bool storeOutputDevice(const QString& name) {
    return settings::save({{kOutputDevice.full(), name}});
}

void printOutputs() {
    // The stored choice passes through effectiveOutputChoice before the devices are listed.
    const QStringList names = listOutputs(effectiveOutputChoice(storedOutputChoice()));
    for (const QString& name : names) std::printf("%s\n", name.toLocal8Bit().constData());
    // Flushed so that the names reach a pipe at once.
    std::fflush(stdout);
}

}  // namespace selvio
