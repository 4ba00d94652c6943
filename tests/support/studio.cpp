/*
 * Sets up the folders and windows that the GUI tests run over, and delivers presses the way a user
 * would. Settings are sent to temporary folders in two ways: useTestSettingsFolder once for the
 * whole process, and FreshFolders for one test function while it lives. StudioFixture writes its
 * stock tone files into its own program folder before any window opens over it.
 */
#include "support/studio.h"

#include "resources/stock_sounds.h"
#include "support/fixtures.h"

#include "component/audio_engine.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace selvio::test {

QString useTestSettingsFolder() {
    // Both statics are made on the first call and kept for the process, so the environment is
    // changed once and every later call returns the same path.
    static const QTemporaryDir folder;
    static const bool pointed = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        return true;
    }();
    Q_UNUSED(pointed);
    return folder.path();
}

// Changes the paths only when constructed; nothing restores them when it is destroyed.
FreshFolders::FreshFolders() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
}

// dir_ is declared before folder_, so its path exists when folder_ is set from it. Button i gets a
// tone of 220 + 30·i, so button 13 gets 610.
StudioFixture::StudioFixture(double stockSeconds) : folder_(dir_.path()) {
    useTestSettingsFolder();
    QDir(folder_).mkpath(QLatin1String(stock::kFolder));
    for (int i = 0; i < frmStudio::kStockButtons; ++i)
        writeWav(stockPath(i), stockSeconds, 220.0 + 30.0 * i);
}

QString StudioFixture::stockPath(int index) const {
    return folder_ + QLatin1Char('/') + QLatin1String(stock::kFolder) + QLatin1Char('/') +
           QString::fromStdString(stock::fileName(index));
}

// Resetting first destroys the old window before the new one opens over the same folder.
frmStudio& StudioFixture::openWindow() {
    window_.reset();
    window_ = std::make_unique<frmStudio>(folder_);
    return *window_;
}

void StudioFixture::closeWindow() {
    if (window_) window_->close();
    window_.reset();
}

QWidget* elementAt(QWidget& window, QPoint point) {
    QWidget* target = window.childAt(point);
    return target != nullptr ? target : &window;
}

void pressAt(QWidget& window, QPoint point, Qt::MouseButton button) {
    QWidget* target = elementAt(window, point);
    // The point is mapped from window coordinates into the target's own coordinates, for both the
    // press and the release.
    QTest::mousePress(target, button, Qt::NoModifier, target->mapFrom(&window, point));
    QTest::mouseRelease(target, button, Qt::NoModifier, target->mapFrom(&window, point));
    // A press has its sound read off the GUI thread; on a busy machine the start may come from the
    // event loop a little later. The tests look at what the press did once it is done.
    if (const AudioEngine* engine = AudioEngine::instance())
        QTRY_VERIFY(!engine->stats().supply.preparing);
}

QPoint centreOf(const QWidget* element) { return element->geometry().center(); }

}  // namespace selvio::test
