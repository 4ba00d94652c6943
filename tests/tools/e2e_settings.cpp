// Reads and writes the player's settings file with QSettings itself, so the end-to-end test
// never has to imitate Qt's INI quoting and escaping (blanks, Greek letters, backslashes).
//
// Usage: e2e_settings write FILE GROUP KEY VALUE [KEY VALUE ...]
//        e2e_settings dump FILE        prints every key as one JSON object {"GROUP/KEY": "value"}
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

#include <cstdio>

namespace {

int write(const QStringList& args) {
    if (args.size() < 5 || (args.size() - 3) % 2 != 0) return 2;
    QSettings settingsFile(args[1], QSettings::IniFormat);
    settingsFile.beginGroup(args[2]);
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) settingsFile.setValue(args[i], args[i + 1]);
    settingsFile.endGroup();
    settingsFile.sync();
    return settingsFile.status() == QSettings::NoError ? 0 : 1;
}

int dump(const QStringList& args) {
    if (args.size() != 2) return 2;
    QSettings settingsFile(args[1], QSettings::IniFormat);
    QJsonObject all;
    for (const QString& key : settingsFile.allKeys())
        all.insert(key, settingsFile.value(key).toString());
    if (settingsFile.status() != QSettings::NoError) return 1;
    std::fputs(QJsonDocument(all).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    int result = 2;
    if (!args.isEmpty() && args.first() == QLatin1String("write"))
        result = write(args);
    else if (!args.isEmpty() && args.first() == QLatin1String("dump"))
        result = dump(args);
    if (result == 2)
        std::fputs("usage: e2e_settings write FILE GROUP KEY VALUE [KEY VALUE ...] | dump FILE\n",
                   stderr);
    return result;
}
