// Measures what the program's windows cost: the memory that 2,000 editors closed with their close
// box leave behind, and the time a start spends asking for a running copy of the program.
//
// Run with QT_QPA_PLATFORM=offscreen (set here when unset). The settings file lies in a temporary
// folder.
#include "app/main_window.h"
#include "bench/process_figures.h"
#include "instance/server.h"
#include "userbuttons/button_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <unistd.h>
#include <cstdio>

using namespace selvio;

namespace {

constexpr int kEditorCycles = 2000;
constexpr int kInstanceChecks = 200;

// One editor opening ended with the close box, as the operator would.
void openAndCloseBox(frmStudio& window) {
    QTimer::singleShot(0, &window, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->windowHandle()->close();
    });
    window.GetButton(0);
    // What the main loop would do once the press handler has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void editorMemory(frmStudio& window) {
    // The first openings load what stays for the whole run (fonts, styles, the icon).
    for (int i = 0; i < 50; ++i) openAndCloseBox(window);
    const long before = bench::residentKiB();
    for (int i = 0; i < kEditorCycles; ++i) openAndCloseBox(window);
    const long after = bench::residentKiB();
    std::printf(
        "editor closed with its close box, %d times: RSS %ld kB -> %ld kB (%+.2f kB per editor)\n",
        kEditorCycles, before, after, static_cast<double>(after - before) / kEditorCycles);
}

void instanceCheckCost() {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kInstanceChecks; ++i) {
        instance::Server instance(QStringLiteral("selvioplayer-bench-%1").arg(::getpid()));
        if (!instance.isFirst()) std::printf("unexpected: a second copy found\n");
    }
    std::printf("single-instance check at start-up: %.3f ms each (mean of %d)\n",
                static_cast<double>(clock.nsecsElapsed()) / 1e6 / kInstanceChecks, kInstanceChecks);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SELVIO_OUTPUT")) qputenv("SELVIO_OUTPUT", "sdl");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    frmStudio window(config.path());
    window.show();
    editorMemory(window);
    instanceCheckCost();
    return 0;
}
