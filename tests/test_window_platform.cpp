// The frame of the windows: the main window asks for a fixed frame with a close box and no
// minimise or maximise box (the About window and the editor are checked in their own tests), and
// in a Wayland session the windows go through XWayland, where the desktop draws that frame from
// those hints as on X11, unless the user named a platform or the session has no XWayland.
#include "app/main_window.h"
#include "app/window_platform.h"
#include "support/studio.h"

#include <QtTest>

using namespace selvio;

class WindowPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::useTestSettingsFolder(); }

    void mainWindowAsksForAFixedFrameWithACloseBoxOnly() {
        test::StudioFixture fixture(1.0);
        frmStudio& w = fixture.openWindow();
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags & Qt::Window);
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
        QCOMPARE(w.minimumSize(), QSize(frmStudio::kClientWidth, frmStudio::kClientHeight));
        QCOMPARE(w.maximumSize(), w.minimumSize());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window system is told the same: a window that cannot be resized.
        QCOMPARE(w.windowHandle()->minimumSize(), w.windowHandle()->maximumSize());
        QCOMPARE(w.windowHandle()->flags() & Qt::WindowMaximizeButtonHint, Qt::WindowFlags());
    }

    void platformForTheFrame_data() {
        QTest::addColumn<QStringList>("environment");  // NAME=value
        QTest::addColumn<QByteArray>("platform");      // empty: Qt's own choice
        QTest::newRow("X11 session")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QByteArray();
        QTest::newRow("GNOME or Plasma on Wayland, with XWayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
            << QByteArray("xcb");
        QTest::newRow("Wayland display only named")
            << QStringList{"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-1"} << QByteArray("xcb");
        QTest::newRow("Wayland session type only named")
            << QStringList{"DISPLAY=:1", "XDG_SESSION_TYPE=wayland"} << QByteArray("xcb");
        QTest::newRow("Wayland without XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QByteArray();
        QTest::newRow("the user names Wayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"}
            << QByteArray();
        QTest::newRow("the user names offscreen")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=offscreen"}
            << QByteArray();
        QTest::newRow("an empty platform names none")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM="}
            << QByteArray("xcb");
        QTest::newRow("no display at all") << QStringList{} << QByteArray();
    }
    void platformForTheFrame() {
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, platform);
        QProcessEnvironment env;
        for (const QString& entry : environment) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            env.insert(entry.left(equals), entry.mid(equals + 1));
        }
        QCOMPARE(framedPlatform(env), platform);
    }
};

QTEST_MAIN(WindowPlatformTest)
#include "test_window_platform.moc"
