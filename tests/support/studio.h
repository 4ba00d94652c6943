#pragma once
// A main window over a program folder of the test's own, with stock sounds the test made.

#include "app/main_window.h"

#include <QPoint>
#include <QTemporaryDir>

#include <memory>

namespace selvio::test {

class StudioFixture {
public:
    // Writes db/00.kfa..13.kfa (16-bit WAV tones of the given length, each its own pitch).
    explicit StudioFixture(double stockSeconds = 3.0);

    const QString& folder() const { return folder_; }
    QString stockPath(int index) const;
    // A fresh main window over the folder; the previous one, if any, is destroyed first.
    frmStudio& openWindow();
    frmStudio& window() { return *window_; }
    void closeWindow();

private:
    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<frmStudio> window_;
};

// Points every settings file of this process at a temporary folder of its own (and
// XDG_CONFIG_HOME with it), so a test never touches the user's settings, even when started by
// hand. Returns the folder; the same one for the whole process.
QString useTestSettingsFolder();

// A settings folder and a program folder of one test function's own: while it lives, the
// settings files of this process lie in the first, so each test function starts from none.
struct FreshFolders {
    FreshFolders();
    bool valid() const { return config.isValid() && program.isValid(); }
    QTemporaryDir config;
    QTemporaryDir program;
};

// Delivers a press where the window system would: to the topmost element under the point that
// takes the mouse, else to the window itself. Returns once the sound the press asked for is started
// (or known unreadable).
void pressAt(QWidget& window, QPoint point, Qt::MouseButton button = Qt::LeftButton);
QWidget* elementAt(QWidget& window, QPoint point);
// The centre of an element, in window coordinates.
QPoint centreOf(const QWidget* element);

}  // namespace selvio::test
