// On a screen of device pixel ratio 2 the window keeps its layout in logical pixels while its
// pictures are painted at the screen's full resolution, and the hot-spots stay over the
// painted buttons.

#include "app/main_window.h"
#include "resources/pictures.h"
#include "support/studio.h"

#include <QApplication>
#include <QTest>

using namespace selvio;

class HiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void picturesAreDrawnForTheScreen();
};

void HiDpiTest::picturesAreDrawnForTheScreen() {
    test::StudioFixture fixture(0.5);
    frmStudio& w = fixture.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.devicePixelRatioF(), 2.0);
    QCOMPARE(w.size(), QSize(830, 453));
    QCOMPARE(w.imgButton(3)->geometry(), QRect(510, 66, 129, 87));

    const QPixmap& picture = w.Image1->picture();
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    QCOMPARE(picture.size(), QSize(1662, 900));

    // What the window shows at a button's centre is what the picture paints there, pixel for
    // pixel at full resolution: the button lies under its hot-spot and nothing was scaled.
    const QImage shown = w.grab().toImage();
    QCOMPARE(shown.size(), QSize(1660, 906));
    const QImage painted = picture.toImage();
    for (int i : {0, 3, 7, 12, 13}) {
        const QPoint centre = w.imgButton(i)->geometry().center() * 2;
        for (const QPoint offset : {QPoint(0, 0), QPoint(11, 5), QPoint(-20, 9)})
            QCOMPARE(shown.pixelColor(centre + offset), painted.pixelColor(centre + offset));
    }
    // A 32 pixel icon at twice the ratio.
    QTRY_VERIFY(w.windowIcon().availableSizes().contains(QSize(64, 64)));
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    HiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hidpi.moc"
