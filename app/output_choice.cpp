#include "app/output_choice.h"

#include "component/audio_output.h"
#include "settings/settings_file.h"

#include <cstdio>

namespace selvio {

namespace {

QString fullKey(const char* key) {
    return QStringLiteral("%1/%2").arg(QLatin1String(kOutputGroup), QLatin1String(key));
}

// The text stored under the group's key; empty when absent or no text.
QString storedText(const char* key) {
    const settings::Reading reading;
    return settings::readText(reading.settings(), fullKey(key), QString()).value_or(QString());
}

}  // namespace

QString storedOutputDevice() { return storedText(kOutputDeviceKey); }

QString storedOutputChoice() { return storedText(kOutputApiKey); }

bool storeOutputDevice(const QString& name) {
    return settings::save({{fullKey(kOutputDeviceKey), name}});
}

void printOutputs() {
    const QStringList names = listOutputs(effectiveOutputChoice(storedOutputChoice()));
    for (const QString& name : names) std::printf("%s\n", name.toLocal8Bit().constData());
    std::fflush(stdout);
}

}  // namespace selvio
