// The entry procedure: create the main window, which loads itself, and show it.
#include "app/close_signals.h"
#include "app/main_window.h"
#include "app/output_choice.h"
#include "component/audio_engine.h"

#include <QApplication>

#include <cstring>
#include <optional>

namespace {

void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("SelvioPlayer1"));
    QCoreApplication::setApplicationName(QStringLiteral("SelvioPlayer1"));
}

// --list-outputs and --output NAME, handled before any window exists, so that they work without
// a display. --list-outputs ends the program; --output stores the choice and starts it. Returns
// an exit code when the program ends here.
std::optional<int> handleOutputOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list-outputs") == 0) {
            QCoreApplication app(argc, argv);
            nameApplication();
            selvio::printOutputs();
            return 0;
        }
        if (std::strcmp(argv[i], "--output") == 0) {
            if (i + 1 >= argc) return 2;
            QCoreApplication app(argc, argv);
            nameApplication();
            if (!selvio::storeOutputDevice(QString::fromLocal8Bit(argv[i + 1]))) return 1;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto exitCode = handleOutputOptions(argc, argv)) return *exitCode;
    QApplication app(argc, argv);
    nameApplication();
    // No application display name: Qt would append it to the dialogs' captions.
    QGuiApplication::setDesktopFileName(QStringLiteral("selvioplayer"));
    selvio::AudioEngine::setOutputDevice(selvio::storedOutputDevice());

    selvio::frmStudio window;
    selvio::CloseOnSignals closeOnSignals(&window);
    window.show();
    return QApplication::exec();
}
