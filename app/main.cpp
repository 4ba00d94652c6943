// The entry procedure: create the main window, which loads itself, and show it.
#include "app/close_signals.h"
#include "app/main_window.h"
#include "app/single_instance.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("SelvioPlayer1"));
    QApplication::setApplicationName(QStringLiteral("SelvioPlayer1"));
    // No application display name: Qt would append it to the dialogs' captions.
    QGuiApplication::setDesktopFileName(QStringLiteral("selvioplayer"));

    // A second start brings the running copy's window to the front instead of sharing its store.
    selvio::SingleInstance instance(selvio::SingleInstance::socketPathForUserStore());
    if (!instance.isFirst()) return 0;

    selvio::frmStudio window;
    instance.setWindow(&window);
    selvio::CloseOnSignals closeOnSignals(&window);
    window.show();
    return QApplication::exec();
}
