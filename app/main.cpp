// The entry procedure: read the command line, then create the main window, which loads itself,
// and show it.
#include "app/close_signals.h"
#include "app/command_line.h"
#include "app/dialog_translation.h"
#include "app/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    const selvio::CommandLine commandLine = selvio::readCommandLine(argc, argv);
    if (!commandLine.opensWindow) return commandLine.exitStatus;

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("SelvioPlayer1"));
    QApplication::setApplicationName(QStringLiteral("SelvioPlayer1"));
    // No application display name: Qt would append it to the dialogs' captions.
    QGuiApplication::setDesktopFileName(QStringLiteral("selvioplayer"));
    selvio::installDialogTranslation(app);

    selvio::frmStudio window;
    selvio::CloseOnSignals closeOnSignals(&window);
    window.show();
    return QApplication::exec();
}
