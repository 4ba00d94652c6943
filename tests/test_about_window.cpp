// The About window and the two website links, driven by mouse clicks at pixel points of the real
// windows, with a URL handler standing in for the desktop's browser.
#include "app/about_window.h"
#include "app/main_window.h"
#include "app/websites.h"
#include "resources/pictures.h"
#include "support/browser_stand_in.h"
#include "support/modal.h"
#include "support/studio.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

using namespace selvio;

namespace {

// Where a test clicks, in client pixels.
constexpr QPoint kAboutButton{786, 16};    // the painted "ABOUT" button, top right
// A point in the main window, not in the About window.
constexpr QPoint kStationLogo{743, 332};   // the station's logo in the grid
constexpr QPoint kStockButton0{100, 109};  // stock button 0
// Rows 152..202 and columns 6..212 come from imgMernakLink's geometry (6, 152, 207, 51).
constexpr QPoint kMakerBlock{109, 177};    // inside the maker's block (rows 152..202)
// Inside cmdOK, which spans 178..242 across and 250..276 down.
constexpr QPoint kOkButton{208, 263};

// The click goes through the window handle at a client point, so it lands on whatever child lies
// there, as a real click would.
void clickAt(QWidget* window, QPoint point) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

// Collects the addresses handed to the desktop's browser.
}  // namespace

class TestAboutWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensCentredAndClosesAfresh_data();
    void opensCentredAndClosesAfresh();
    void looksAsDesigned();
    void linkDeliversExactAddress_data();
    void linkDeliversExactAddress();
    void clickOutsideHotSpotDoesNothing_data();
    void clickOutsideHotSpotDoesNothing();
    void unopenableAddressShowsNothing_data();
    void unopenableAddressShowsNothing();
    void soundsPlayOnWhileAboutIsOpen();
    void keyboardReachesOnlyOK();

private:
    test::StudioFixture fixture_{2.0};
    // Held in an optional so init can make a new one and cleanup can remove it.
    std::optional<test::BrowserStandIn> browser_;
    frmStudio* window_ = nullptr;
};

void TestAboutWindow::init() {
    browser_.emplace();
    window_ = &fixture_.openWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestAboutWindow::cleanup() {
    fixture_.closeWindow();
    browser_.reset();
    window_ = nullptr;
}

void TestAboutWindow::opensCentredAndClosesAfresh_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

// Opens the About window once at each of two main-window places and closes it from inside the
// modal callback, either with OK or with the close box. Each opening must find the previous About
// window already deleted. Each closed window must be deleted too, and its centre must lie within 2
// pixels (Manhattan) of the main window's centre: centres (440,330) and (441,331) are 2 apart and
// pass.
void TestAboutWindow::opensCentredAndClosesAfresh() {
    QFETCH(bool, byCloseBox);
    const QList<QPoint> mainWindowPlaces{{40, 30}, {300, 200}};
    QPointer<QWidget> previous;
    for (const QPoint& place : mainWindowPlaces) {
        window_->move(place);
        QPointer<QWidget> opened;
        bool sawIt = false;
        bool previousGone = false;
        QPoint aboutCentre;
        const auto dialog = test::whenModal<QWidget>([&](QWidget* modal) {
            opened = modal;
            sawIt = true;
            // previous still points at the last opening's window, and a QPointer turns null once
            // that window is deleted.
            previousGone = previous.isNull();
            previous = modal;
            aboutCentre = modal->frameGeometry().center();
            if (byCloseBox)
                modal->windowHandle()->close();
            else
                clickAt(modal, kOkButton);
        });
        clickAt(window_, kAboutButton);

        QVERIFY2(sawIt, "the About window did not open");
        QVERIFY2(previousGone, "the About window of the previous opening was still loaded");
        // opened turns null only if the window was deleted, not merely hidden.
        QVERIFY2(opened.isNull(), "the About window was not unloaded when it closed");
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        const QPoint mainCentre = window_->frameGeometry().center();
        QVERIFY2((aboutCentre - mainCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("About centre (%1,%2), main centre (%3,%4)")
                                .arg(aboutCentre.x())
                                .arg(aboutCentre.y())
                                .arg(mainCentre.x())
                                .arg(mainCentre.y())));
    }
}

void TestAboutWindow::looksAsDesigned() {
    bool checked = false;
    const auto dialog = test::whenModal<QWidget>([&](QWidget* modal) {
        auto* about = qobject_cast<frmAbout*>(modal);
        QVERIFY(about != nullptr);
        // A top-level window of its own, with its own taskbar entry, modal over the program.
        QCOMPARE(about->parentWidget(), nullptr);
        QCOMPARE(about->windowType(), Qt::Window);
        QCOMPARE(about->windowHandle()->transientParent(), nullptr);
        QCOMPARE(about->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), about);
        QCOMPARE(about->windowTitle(), QStringLiteral("About ΣέλβιοPlayer"));
        QCOMPARE(about->size(), QSize(250, 283));
        QCOMPARE(about->minimumSize(), QSize(250, 283));
        QCOMPARE(about->maximumSize(), QSize(250, 283));
        const Qt::WindowFlags flags = about->windowFlags();
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(about->Image1->geometry(), QRect(0, 0, 250, 285));
        QCOMPARE(about->Image1->picture().deviceIndependentSize(), QSizeF(250, 285));
        QCOMPARE(about->imgMernakLink->geometry(), QRect(6, 152, 207, 51));
        QCOMPARE(about->imgMernakLink->cursor().shape(), pictures::handCursor().shape());
        QCOMPARE(about->cmdOK->geometry(), QRect(178, 250, 65, 27));
        QCOMPARE(about->cmdOK->text(), QStringLiteral("OK"));
        // QTRY waits because the focus arrives only after the window has been shown.
        QTRY_COMPARE(QApplication::focusWidget(), about->cmdOK);
        // cmdOK must be the only element that can take the focus.
        for (QWidget* child : about->findChildren<QWidget*>()) {
            if (child != about->cmdOK) QCOMPARE(child->focusPolicy(), Qt::NoFocus);
        }
        // cmdOK lies on top of the picture and the hot-spot.
        QCOMPARE(about->childAt(kOkButton), about->cmdOK);
        checked = true;
    });
    clickAt(window_, kAboutButton);
    QVERIFY(checked);
}

void TestAboutWindow::linkDeliversExactAddress_data() {
    QTest::addColumn<bool>("maker");
    QTest::addColumn<QString>("address");
    QTest::newRow("station's logo") << false << websites::kStation;
    QTest::newRow("maker's block") << true << websites::kMaker;
}

// The station's logo lies in the main window and opens its address straight away, with no modal
// window. The maker's block lies in the About window, and clicking it must leave that window open
// and modal.
void TestAboutWindow::linkDeliversExactAddress() {
    QFETCH(bool, maker);
    QFETCH(QString, address);
    if (!maker) {
        clickAt(window_, kStationLogo);
        QCOMPARE(browser_->urls, QStringList{address});
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        return;
    }
    bool stayedOpen = false;
    QStringList urlsWhileOpen;
    const auto dialog = test::whenModal<QWidget>([&](QWidget* modal) {
        clickAt(modal, kMakerBlock);
        urlsWhileOpen = browser_->urls;
        stayedOpen = modal->isVisible() && QApplication::activeModalWidget() == modal;
    });
    clickAt(window_, kAboutButton);
    QCOMPARE(urlsWhileOpen, QStringList{address});
    QVERIFY2(stayedOpen, "the About window closed when its link was clicked");
    QCOMPARE(browser_->urls, QStringList{address});
}

// Each point lies just outside the block's 152..202 rows or 6..212 columns, or well away from it:
// y 150 is above, y 204 is below and x 230 is to the right.
void TestAboutWindow::clickOutsideHotSpotDoesNothing_data() {
    QTest::addColumn<QPoint>("point");
    QTest::newRow("logo, above the block") << QPoint(120, 60);
    QTest::newRow("just above the block") << QPoint(109, 150);
    QTest::newRow("right of the block") << QPoint(230, 177);
    QTest::newRow("just below the block") << QPoint(109, 204);
    QTest::newRow("company line") << QPoint(60, 230);
}

void TestAboutWindow::clickOutsideHotSpotDoesNothing() {
    QFETCH(QPoint, point);
    bool stayedOpen = false;
    int topLevelsBefore = 0;
    int topLevelsAfter = 0;
    const auto dialog = test::whenModal<QWidget>([&](QWidget* modal) {
        topLevelsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
        clickAt(modal, point);
        // Lets any window that the click would open appear before the top-level windows are
        // counted again.
        QCoreApplication::processEvents();
        topLevelsAfter = static_cast<int>(QApplication::topLevelWidgets().size());
        stayedOpen = modal->isVisible() && QApplication::activeModalWidget() == modal;
    });
    clickAt(window_, kAboutButton);
    QVERIFY(stayedOpen);
    QCOMPARE(topLevelsAfter, topLevelsBefore);
    QCOMPARE(browser_->urls, QStringList{});
}

// The address never reaches a shell: an address that does not parse opens nothing, and a desktop
// without any browser shows nothing; the program goes on either way.
void TestAboutWindow::unopenableAddressShowsNothing_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withBrowser");
    // An address with a space and quotes in it, which must not parse.
    QTest::newRow("not an address")
        << QStringLiteral("https://www.selvio.gr/a b\"; rm -rf ~") << true;
    QTest::newRow("no browser") << websites::kStation << false;
}

void TestAboutWindow::unopenableAddressShowsNothing() {
    QFETCH(QString, address);
    QFETCH(bool, withBrowser);
    QTemporaryDir emptyPath;
    QVERIFY(emptyPath.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    // The guard puts PATH back even when a check fails and the function returns early.
    auto restorePath = qScopeGuard([&] { qputenv("PATH", savedPath); });
    if (!withBrowser) {
        // The stand-in stays to see that nothing reaches it, but no longer takes the addresses.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // An empty folder as the whole PATH, so no browser program can be found.
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    const auto topLevelsBefore = QApplication::topLevelWidgets().size();
    // Called directly rather than by a click, so the address under test is exactly the one from
    // the row.
    window_->OpenWebsite(address);
    QCoreApplication::processEvents();
    QCOMPARE(browser_->urls, QStringList{});
    QCOMPARE(QApplication::topLevelWidgets().size(), topLevelsBefore);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(window_->isVisible());
}

// While the About window is open the sound started before goes on: the poll paints its frame red
// and its end of playback is handled, all before the About window closes.
void TestAboutWindow::soundsPlayOnWhileAboutIsOpen() {
    clickAt(window_, kStockButton0);
    Player* player = window_->MMA(0);
    QVERIFY(player != nullptr);
    // Waits until the press has actually started playback.
    QTRY_COMPARE(player->State(), AudioPlayer::StatePlaying);

    bool playedWhileOpen = false;
    bool redWhileOpen = false;
    bool endedWhileOpen = false;
    const auto dialog = test::whenModal<QWidget>([&](QWidget*) {
        playedWhileOpen =
            player->State() == AudioPlayer::StatePlaying && window_->lblStop(0)->isVisible();
        // QTRY keeps the event loop turning while the About window is modal, which is what lets
        // the poll run at all.
        QTRY_COMPARE(window_->shPlay(0)->borderColor(), 0x000000FF);
        redWhileOpen = true;
        // The stock sounds last 2 seconds, so their end falls well inside the 8-second wait.
        QTRY_VERIFY_WITH_TIMEOUT(window_->lblStop(0)->isHidden(), 8000);
        endedWhileOpen = player->FileName().isEmpty() && window_->shPlay(0)->borderColor() == 0;
    });
    clickAt(window_, kAboutButton);
    QVERIFY2(playedWhileOpen, "the sound stopped when the About window opened");
    QVERIFY2(redWhileOpen, "the poll did not run while the About window was open");
    QVERIFY2(endedWhileOpen, "the end of playback was not handled while the About window was open");
}

// The About window ignores the keyboard but for its OK button, the only element with the focus:
// Esc does not close it and no key opens a website; Enter presses OK.
void TestAboutWindow::keyboardReachesOnlyOK() {
    bool stayedOpen = false;
    bool closedByEnter = false;
    const auto dialog = test::whenModal<QWidget>([&](QWidget* modal) {
        // If a key closed and deleted the window, modal would dangle; guarded turns null instead.
        const QPointer<QWidget> guarded(modal);
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_A, Qt::Key_F1})
            QTest::keyClick(
                QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : modal, key);
        QCoreApplication::processEvents();
        stayedOpen = guarded && guarded->isVisible();
        QTest::keyClick(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : modal,
            Qt::Key_Return);
        closedByEnter =
            QTest::qWaitFor([&guarded] { return guarded.isNull() || !guarded->isVisible(); });
    });
    clickAt(window_, kAboutButton);
    QVERIFY(dialog->opened());
    QVERIFY2(stayedOpen, "a key other than Enter closed the About window");
    QVERIFY2(closedByEnter, "Enter did not press OK");
    QCOMPARE(browser_->urls, QStringList{});
}

QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
