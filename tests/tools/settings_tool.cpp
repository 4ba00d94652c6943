// The real main window in a process of its own, for the settings file's tests that a test process
// cannot do to itself: a file-size limit on the save, a kill during the save, a kill after the
// editor's OK. The settings folder is the one XDG_CONFIG_HOME names, as for the player.
//
// Usage:
//   settings_tool close CHARS       a file name of CHARS letters on user button 0, then the close
//   settings_tool save-loop CHARS   saves file names of CHARS letters ('a', then 'b', ...) until
//                                killed; prints "saving" once the window is up
//   settings_tool edit-ok CAPTION   the editor of user button 0, CAPTION typed, OK; prints
//                                "confirmed" and waits to be killed
#include "app/main_window.h"
#include "userbuttons/button_editor.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

using namespace selvio;

namespace {

int closeWithCaption(frmStudio& window, qsizetype chars) {
    window.lblYourAudio(0)->setTag(QString(chars, QLatin1Char('a')));
    window.close();
    return 0;
}

[[noreturn]] void saveUntilKilled(frmStudio& window, qsizetype chars) {
    std::puts("saving");
    std::fflush(stdout);
    for (char letter = 'a';; letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1)) {
        window.lblYourAudio(0)->setTag(QString(chars, QLatin1Char(letter)));
        window.SavePresets();
    }
}

// Presses OK in the editor as soon as it is the active modal window.
void confirmWhenShown(const QString& caption) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, caption] {
        auto* editor = qobject_cast<frmButton*>(QApplication::activeModalWidget());
        if (editor == nullptr || !editor->isVisible()) return;
        poll->stop();
        editor->txtCaption->setText(caption);
        editor->cmdOK->click();
    });
    poll->start(10);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("SelvioPlayer1"));
    QApplication::setApplicationName(QStringLiteral("SelvioPlayer1"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: settings_tool close CHARS | save-loop CHARS | edit-ok CAPTION\n",
                   stderr);
        return 2;
    }
    frmStudio window;
    window.show();
    const QString& command = args[1];
    if (command == QLatin1String("close")) return closeWithCaption(window, args[2].toLongLong());
    if (command == QLatin1String("save-loop")) saveUntilKilled(window, args[2].toLongLong());
    if (command != QLatin1String("edit-ok")) return 2;
    confirmWhenShown(args[2]);
    QTimer::singleShot(0, &window, [&window] {
        window.GetButton(0);
        std::puts("confirmed");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
