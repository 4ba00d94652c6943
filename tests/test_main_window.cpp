// The main window as it loads: every element where the design puts it, in the stacking order that
// decides who gets a press, and the presses delivered by pixel.

#include "app/main_window.h"
#include "support/studio.h"

#include <QScreen>
#include <QTest>

using namespace selvio;
using selvio::test::StudioFixture;

namespace {

struct Rect {
    float left, top, width, height;
};

}  // namespace
Q_DECLARE_METATYPE(Rect)
namespace {

Rect twipsOf(const auto* element) {
    return {element->Left(), element->Top(), element->Width(), element->Height()};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void elementPositions_data();
    void elementPositions();
    void geometryRules();
    void stateAtLoad();
    void windowFrame();
    void versionCaption_data();
    void versionCaption();
    void pressByPixel_data();
    void pressByPixel();
    void stackingDecidesWhoGetsAPress();

private:
    StudioFixture fixture_{1.0};
};

void MainWindowTest::elementPositions_data() {
    QTest::addColumn<QString>("element");
    QTest::addColumn<Rect>("expected");
    QTest::addColumn<Rect>("actual");

    frmStudio& w = fixture_.openWindow();
    auto row = [](const QString& name, Rect expected, Rect actual) {
        QTest::newRow(qPrintable(name)) << name << expected << actual;
    };
    const float lefts[] = {540, 2910, 5280, 7650};
    const float tops[] = {990, 2640, 4350};
    for (int i = 0; i < 12; ++i)
        row(QStringLiteral("imgButton(%1)").arg(i), {lefts[i % 4], tops[i / 4], 1935, 1305}, twipsOf(w.imgButton(i)));
    row("imgButton(12)", {10020, 990, 1935, 1305}, twipsOf(w.imgButton(12)));
    row("imgButton(13)", {10020, 2640, 1935, 1305}, twipsOf(w.imgButton(13)));
    row("imgButton(14)", {510, 5910, 1995, 585}, twipsOf(w.imgButton(14)));
    const float userLefts[] = {2850, 5220, 7590, 9960};
    for (int n = 1; n < 5; ++n) {
        row(QStringLiteral("imgButton(%1)").arg(14 + n), {userLefts[n - 1], 5910, 2055, 585}, twipsOf(w.imgButton(14 + n)));
        row(QStringLiteral("shUser(%1)").arg(n), {userLefts[n - 1] - 30, 5880, 2115, 645}, twipsOf(w.shUser(n)));
        row(QStringLiteral("lblYourAudio(%1)").arg(n), {userLefts[n - 1], 6090, 2055, 255}, twipsOf(w.lblYourAudio(n)));
    }
    row("shUser(0)", {480, 5880, 2055, 645}, twipsOf(w.shUser(0)));
    row("lblYourAudio(0)", {510, 6090, 2055, 255}, twipsOf(w.lblYourAudio(0)));
    row("shPlay(3)", {7590, 930, 2055, 1425}, twipsOf(w.shPlay(3)));
    row("shPlay(13)", {9960, 2580, 2055, 1425}, twipsOf(w.shPlay(13)));
    const Rect players[] = {{270, 6930, 420, 420}, {690, 6930, 420, 420}, {1110, 6930, 420, 420}, {1530, 6930, 420, 420}};
    const Rect meters[] = {{2880, 6840, 1965, 285}, {2880, 7110, 1965, 285}, {2880, 7440, 1965, 285}, {2880, 7740, 1965, 285}};
    const Rect stops[] = {{5010, 6870, 615, 225}, {5010, 7110, 615, 225}, {5040, 7440, 615, 225}, {5010, 7770, 615, 225}};
    const Rect states[] = {{300, 7410, 345, 435}, {690, 7410, 345, 435}, {1110, 7380, 345, 435}, {1560, 7380, 345, 435}};
    for (int k = 0; k < 4; ++k) {
        row(QStringLiteral("MMA(%1)").arg(k), players[k], twipsOf(w.MMA(k)));
        row(QStringLiteral("MMX1(%1)").arg(k), meters[k], twipsOf(w.MMX1(k)));
        row(QStringLiteral("lblStop(%1)").arg(k), stops[k], twipsOf(w.lblStop(k)));
        row(QStringLiteral("lblPlaystate(%1)").arg(k), states[k], twipsOf(w.lblPlaystate(k)));
    }
    row("imgAbout", {11220, 30, 1155, 435}, twipsOf(w.imgAbout));
    row("imgSelviolink", {9840, 4260, 2625, 1455}, twipsOf(w.imgSelviolink));
    row("Image1", {0, 0, 12465, 6750}, twipsOf(w.Image1));
}

void MainWindowTest::elementPositions() {
    QFETCH(Rect, expected);
    QFETCH(Rect, actual);
    QCOMPARE(actual.left, expected.left);
    QCOMPARE(actual.top, expected.top);
    QCOMPARE(actual.width, expected.width);
    QCOMPARE(actual.height, expected.height);
}

void MainWindowTest::geometryRules() {
    frmStudio& w = fixture_.openWindow();
    for (int i = 0; i < frmStudio::kStockButtons; ++i) {
        const QRect button = w.imgButton(i)->geometry();
        QCOMPARE(w.shPlay(i)->geometry(), button.adjusted(-4, -4, 4, 4));
        QCOMPARE(button.size(), QSize(129, 87));
    }
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        const QRect button = w.imgButton(14 + n)->geometry();
        QCOMPARE(w.shUser(n)->geometry(), button.adjusted(-2, -2, 2, 2));
        QCOMPARE(w.lblYourAudio(n)->geometry().topLeft(), button.topLeft() + QPoint(0, 12));
    }
    // Everything of a slot lies below the client area, where it is never seen.
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        for (const QWidget* e : {static_cast<QWidget*>(w.MMA(k)), static_cast<QWidget*>(w.MMX1(k)),
                                 static_cast<QWidget*>(w.lblStop(k)), static_cast<QWidget*>(w.lblPlaystate(k))})
            QVERIFY(e->geometry().top() >= frmStudio::kClientHeight);
    }
    // Arrays hold exactly their indices.
    QVERIFY(w.shPlay(14) == nullptr);
    QVERIFY(w.imgButton(19) == nullptr);
    QVERIFY(w.imgButton(-1) == nullptr);
    QVERIFY(w.MMA(4) == nullptr);
    QVERIFY(w.shUser(5) == nullptr);
}

void MainWindowTest::stateAtLoad() {
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.CurrentPlayer, 0);
    QCOMPARE(w.lblVersion->caption(), QStringLiteral("Version 1.7"));
    // The version label grows to fit its caption, keeping its place.
    QCOMPARE(w.lblVersion->pos(), QPoint(252, 10));
    QVERIFY(w.lblVersion->QWidget::width() >= w.lblVersion->fontMetrics().horizontalAdvance(QStringLiteral("Version 1.7")));
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        QVERIFY(!w.lblStop(k)->isVisible());
        QVERIFY(!w.MMX1(k)->isVisible());
        QCOMPARE(w.lblStop(k)->caption(), QStringLiteral("STOP"));
        QCOMPARE(w.lblPlaystate(k)->caption(), QStringLiteral("0"));
        QVERIFY(w.MMA(k)->FileName().isEmpty());
        QVERIFY(w.MMA(k)->tag().isEmpty());
    }
    for (int i = 0; i < frmStudio::kStockButtons; ++i) {
        QCOMPARE(w.shPlay(i)->borderColor(), 0);
        QVERIFY(w.imgButton(i)->toolTip().isEmpty());
        QCOMPARE(w.imgButton(i)->cursor().shape(), Qt::ArrowCursor);
    }
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        // A caption too long for its label wraps at word boundaries instead of running off both sides.
        QVERIFY(w.lblYourAudio(n)->wordWrap());
        QCOMPARE(w.imgButton(14 + n)->toolTip(),
                 QStringLiteral("Κάνε δεξί κλίκ επάνω στο κουμπί για να το διαμορφώσεις"));
    }
    QCOMPARE(w.imgAbout->toolTip(), QStringLiteral("Στοιχεία για το πρόγραμμα"));
    QVERIFY(w.imgAbout->cursor().shape() != Qt::ArrowCursor);
    QVERIFY(w.imgSelviolink->cursor().shape() != Qt::ArrowCursor);
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 100);
}

void MainWindowTest::windowFrame() {
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("ΣέλβιοPlayer"));
    QCOMPARE(w.size(), QSize(830, 453));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!w.windowIcon().isNull());
    const QPoint screenCentre = w.screen()->availableGeometry().center();
    QVERIFY((w.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
}

void MainWindowTest::versionCaption_data() {
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("caption");
    QTest::newRow("this build") << 1 << 7 << "Version 1.7";
    QTest::newRow("minor 0, revision 12") << 0 << 12 << "Version 0.12";
    QTest::newRow("two digits") << 10 << 0 << "Version 10.0";
}

void MainWindowTest::versionCaption() {
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, caption);
    QCOMPARE(frmStudio::versionCaption(minor, revision), caption);
}

// Where a press lands and what it starts: the stock file of the button, or nothing.
void MainWindowTest::pressByPixel_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("plays");  // stock button index whose file slot 0 loads; -1: nothing

    const int columns[] = {36, 194, 352, 510, 668};
    const int rows[] = {66, 176, 290};
    const int layout[3][5] = {{0, 1, 2, 3, 12}, {4, 5, 6, 7, 13}, {8, 9, 10, 11, -1}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) {
            const int i = layout[r][c];
            if (i < 0) continue;
            QTest::addRow("button %d centre", i) << QPoint(columns[c] + 64, rows[r] + 43) << i;
            QTest::addRow("button %d top-left pixel", i) << QPoint(columns[c], rows[r]) << i;
            QTest::addRow("button %d bottom-right pixel", i) << QPoint(columns[c] + 128, rows[r] + 86) << i;
            QTest::addRow("button %d frame rim", i) << QPoint(columns[c] - 2, rows[r] + 40) << -1;
        }
    }
    QTest::newRow("bare picture, title") << QPoint(100, 20) << -1;
    QTest::newRow("bare picture, between buttons") << QPoint(180, 120) << -1;
    QTest::newRow("bare picture, bottom strip") << QPoint(400, 445) << -1;
    QTest::newRow("version label") << QPoint(260, 16) << -1;
    QTest::newRow("swatch rim of user button 2") << QPoint(347, 400) << -1;
    QTest::newRow("caption rim of user button 0") << QPoint(168, 410) << -1;
}

void MainWindowTest::pressByPixel() {
    QFETCH(QPoint, point);
    QFETCH(int, plays);
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    test::pressAt(w, point);
    if (plays < 0) {
        for (int k = 0; k < frmStudio::kSlots; ++k) QVERIFY(w.MMA(k)->FileName().isEmpty());
        QVERIFY(!w.lblStop(0)->isVisible());
    } else {
        QCOMPARE(w.MMA(0)->FileName(), fixture_.stockPath(plays));
        QCOMPARE(w.MMA(0)->tag(), QString::number(plays));
        QVERIFY(w.lblStop(0)->isVisible());
    }
    fixture_.closeWindow();
}

// A visible overlay and meter lie over their button: the press reaches the overlay, a press on
// the meter reaches the meter, which ignores it.
void MainWindowTest::stackingDecidesWhoGetsAPress() {
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    test::pressAt(w, test::centreOf(w.imgButton(3)));
    QVERIFY(w.lblStop(0)->isVisible());
    QCOMPARE(test::elementAt(w, w.lblStop(0)->geometry().center()), w.lblStop(0));
    QCOMPARE(test::elementAt(w, w.MMX1(0)->geometry().center()), w.MMX1(0));
    QCOMPARE(test::elementAt(w, test::centreOf(w.imgButton(14))), w.imgButton(14));
    QCOMPARE(test::elementAt(w, test::centreOf(w.imgAbout)), w.imgAbout);
    QCOMPARE(test::elementAt(w, test::centreOf(w.imgSelviolink)), w.imgSelviolink);
    fixture_.closeWindow();
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
