#include "app/output_choice.h"

#include "component/audio_output.h"
#include "settings/settings_file.h"

#include <cstdio>

namespace selvio {

namespace {

QString deviceKey() {
    return QStringLiteral("%1/%2").arg(QLatin1String(kOutputGroup),
                                       QLatin1String(kOutputDeviceKey));
}

}  // namespace

QString storedOutputDevice() {
    const settings::Reading reading;
    return settings::readText(reading.settings(), deviceKey(), QString()).value_or(QString());
}

bool storeOutputDevice(const QString& name) { return settings::save({{deviceKey(), name}}); }

void printOutputs() {
    for (const QString& name : listOutputs()) std::printf("%s\n", name.toLocal8Bit().constData());
    std::fflush(stdout);
}

}  // namespace selvio
