#include "app/output_choice.h"

#include "component/audio_output.h"
#include "userbuttons/user_button_store.h"

#include <QSettings>

#include <cstdio>
#include <memory>

namespace selvio {

namespace {

std::unique_ptr<QSettings> openOutputGroup() {
    const QString application = QString::fromLatin1(presets::kApplication);
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                application, application);
    settings->setFallbacksEnabled(false);
    settings->beginGroup(QString::fromLatin1(kOutputGroup));
    return settings;
}

QString storedText(const char* key) {
    const QVariant value = openOutputGroup()->value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

QString storedOutputDevice() { return storedText(kOutputDeviceKey); }

QString storedOutputChoice() { return storedText(kOutputApiKey); }

bool storeOutputDevice(const QString& name) {
    // The same careful save as the user buttons': the settings file holds both.
    return presets::writeStoreEntry(
        QStringLiteral("%1/%2").arg(QLatin1String(kOutputGroup), QLatin1String(kOutputDeviceKey)),
        name);
}

void printOutputs() {
    const QStringList names = listOutputs(effectiveOutputChoice(storedOutputChoice()));
    for (const QString& name : names) std::printf("%s\n", name.toLocal8Bit().constData());
    std::fflush(stdout);
}

}  // namespace selvio
