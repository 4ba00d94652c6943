// The main window as it loads: every element where the design puts it, in the stacking order that
// decides who gets a press, and the presses delivered by pixel.

#include "app/main_window.h"
#include "support/design_oracle.h"
#include "support/studio.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

using namespace selvio;
using selvio::test::StudioFixture;

namespace {

using Rect = test::oracle::Rect;

}  // namespace
// Registers Rect with Qt's meta-type system so that QTest::addColumn<Rect> and QFETCH can carry
// it; the macro must stand outside any namespace, which is why the anonymous namespace is closed
// and reopened around it.
Q_DECLARE_METATYPE(Rect)
namespace {

// Takes the element's own Left, Top, Width and Height rather than its QWidget pixel geometry, so
// the rows compare in the same units as the design oracle; any element type with those four
// accessors fits the auto parameter.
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
    void labelLooks();
    void userSwatchOutline();
    void keyboardDoesNothing();
    void pressByPixel_data();
    void pressByPixel();
    void stackingDecidesWhoGetsAPress();

private:
    // One fixture serves every slot; each test opens the window through it, and several close it
    // again at their end.
    StudioFixture fixture_{1.0};
};

// The actual rectangles are read here, at data time, from a freshly opened window, so
// elementPositions only compares numbers and every row sees the layout as it is at load.
void MainWindowTest::elementPositions_data() {
    QTest::addColumn<QString>("element");
    QTest::addColumn<Rect>("expected");
    QTest::addColumn<Rect>("actual");

    frmStudio& w = fixture_.openWindow();
    auto row = [](const QString& name, Rect expected, Rect actual) {
        QTest::newRow(qPrintable(name)) << name << expected << actual;
    };
    namespace oracle = test::oracle;
    for (int i = 0; i < 14; ++i)
        row(QStringLiteral("imgButton(%1)").arg(i), oracle::stockButton(i),
            twipsOf(w.imgButton(i)));
    // User buttons follow the 14 stock ones, so user button n is imgButton(14 + n); its swatch is
    // 30 wider on each side (left − 30, width + 60), and its caption shares its left edge at a
    // fixed top.
    for (int n = 0; n < 5; ++n) {
        const Rect b = oracle::kUserButtons[static_cast<std::size_t>(n)];
        row(QStringLiteral("imgButton(%1)").arg(14 + n), b, twipsOf(w.imgButton(14 + n)));
        row(QStringLiteral("shUser(%1)").arg(n), {b.left - 30, 5880, b.width + 60, 645},
            twipsOf(w.shUser(n)));
        row(QStringLiteral("lblYourAudio(%1)").arg(n), {b.left, 6090, 2055, 255},
            twipsOf(w.lblYourAudio(n)));
    }
    // Pins the derived swatch of user button 0 to literal numbers: this row and the one built
    // above both hold only if that button's left is 480 + 30 = 510 and its width is 2055 − 60 =
    // 1995.
    row("shUser(0)", {480, 5880, 2055, 645}, twipsOf(w.shUser(0)));
    row("shPlay(3)", {7590, 930, 2055, 1425}, twipsOf(w.shPlay(3)));
    row("shPlay(13)", {9960, 2580, 2055, 1425}, twipsOf(w.shPlay(13)));
    // The index is std::size_t for the oracle arrays and int for the window's accessors, hence
    // both k and slot.
    for (std::size_t k = 0; k < 4; ++k) {
        const int slot = static_cast<int>(k);
        row(QStringLiteral("MMA(%1)").arg(k), oracle::kPlayers[k], twipsOf(w.MMA(slot)));
        row(QStringLiteral("MMX1(%1)").arg(k), oracle::kMeters[k], twipsOf(w.MMX1(slot)));
        row(QStringLiteral("lblStop(%1)").arg(k), oracle::kStops[k], twipsOf(w.lblStop(slot)));
        row(QStringLiteral("lblPlaystate(%1)").arg(k), oracle::kPlaystates[k],
            twipsOf(w.lblPlaystate(slot)));
    }
    row("imgAbout", oracle::kAbout, twipsOf(w.imgAbout));
    row("imgSelviolink", oracle::kSelviolink, twipsOf(w.imgSelviolink));
    row("Image1", oracle::kImage1, twipsOf(w.Image1));
}

// Comparing field by field makes a failure name the coordinate that differs.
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
        // Each stock button's play frame lies 4 pixels outside it on every side, so a 129×87
        // button has a 137×95 frame.
        QCOMPARE(w.shPlay(i)->geometry(), button.adjusted(-4, -4, 4, 4));
        QCOMPARE(button.size(), QSize(129, 87));
    }
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        const QRect button = w.imgButton(14 + n)->geometry();
        // User swatches lie 2 pixels outside their button, and each caption starts 12 pixels below
        // the button's top edge.
        QCOMPARE(w.shUser(n)->geometry(), button.adjusted(-2, -2, 2, 2));
        QCOMPARE(w.lblYourAudio(n)->geometry().topLeft(), button.topLeft() + QPoint(0, 12));
    }
    // Everything of a slot lies below the client area, where it is never seen.
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        // The casts give the initializer list one element type, since the four accessors return
        // different widget classes.
        for (const QWidget* e :
             {static_cast<QWidget*>(w.MMA(k)), static_cast<QWidget*>(w.MMX1(k)),
              static_cast<QWidget*>(w.lblStop(k)), static_cast<QWidget*>(w.lblPlaystate(k))})
            QVERIFY(e->geometry().top() >= frmStudio::kClientHeight);
    }
    // Arrays hold exactly their indices.
    QVERIFY(w.shPlay(14) == nullptr);
    // 19 is one past the last user button (14 + 5); together with −1, MMA(4) and shUser(5), this
    // checks that every accessor returns null just beyond its range instead of reaching a
    // neighbour.
    QVERIFY(w.imgButton(19) == nullptr);
    QVERIFY(w.imgButton(-1) == nullptr);
    QVERIFY(w.MMA(4) == nullptr);
    QVERIFY(w.shUser(5) == nullptr);
}

void MainWindowTest::stateAtLoad() {
    frmStudio& w = fixture_.openWindow();
    // The window is shown before the checks, so the later !isVisible checks test the elements
    // themselves and not a hidden parent.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.CurrentPlayer, 0);
    QCOMPARE(w.lblVersion->caption(), QStringLiteral("Version 1.7"));
    // The version label grows to fit its caption, keeping its place.
    QCOMPARE(w.lblVersion->pos(), QPoint(252, 10));
    // QWidget::width() is named explicitly so that Label's own Width() is not called; the label
    // must be at least as wide as its caption's rendered advance.
    QVERIFY(w.lblVersion->QWidget::width() >=
            w.lblVersion->fontMetrics().horizontalAdvance(QStringLiteral("Version 1.7")));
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
        // A caption too long for its label wraps at word boundaries instead of running off
        // both sides.
        QVERIFY(w.lblYourAudio(n)->wordWrap());
        // Only user buttons carry a tooltip; stock buttons have none and keep the arrow cursor.
        QCOMPARE(w.imgButton(14 + n)->toolTip(),
                 QStringLiteral("Κάνε δεξί κλίκ επάνω στο κουμπί για να το διαμορφώσεις"));
    }
    QCOMPARE(w.imgAbout->toolTip(), QStringLiteral("Στοιχεία για το πρόγραμμα"));
    QVERIFY(w.imgAbout->cursor().shape() != Qt::ArrowCursor);
    QVERIFY(w.imgSelviolink->cursor().shape() != Qt::ArrowCursor);
    // The 100 ms timer is already running at load, before any press.
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 100);
}

void MainWindowTest::windowFrame() {
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("ΣέλβιοPlayer"));
    // Equal minimum and maximum sizes make the 830×453 window impossible to resize.
    QCOMPARE(w.size(), QSize(830, 453));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The check polls, so an icon set after the window is exposed still passes.
    QTRY_VERIFY(!w.windowIcon().isNull());
    const QPoint screenCentre = w.screen()->availableGeometry().center();
    // A tolerance of 2 pixels (Manhattan distance) allows for rounding when the frame or the
    // screen has an odd size.
    QVERIFY((w.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
}

// STOP white on black, bold and centred; the user captions bold, centred and transparent over
// their swatches; the state readouts opaque.
void MainWindowTest::labelLooks() {
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        const Label* stop = w.lblStop(k);
        QCOMPARE(stop->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(stop->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(stop->autoFillBackground());
        QVERIFY(stop->font().bold());
        QVERIFY(stop->alignment() & Qt::AlignHCenter);
        QVERIFY(w.lblPlaystate(k)->autoFillBackground());
        QVERIFY(w.lblPlaystate(k)->alignment() & Qt::AlignLeft);
    }
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        const Label* caption = w.lblYourAudio(n);
        QVERIFY(caption->font().bold());
        QVERIFY(caption->alignment() & Qt::AlignHCenter);
        QVERIFY(!caption->autoFillBackground());
        // Transparent: the swatch's color shows round the letters.
        w.shUser(n)->setFillColor(0x0000FF00);
        const QImage shown = w.grab(caption->geometry()).toImage();
        QCOMPARE(QColor(shown.pixel(1, 1)), QColor(Qt::green));
    }
}

// A user swatch has a solid outline 3 pixels wide in the window-text color round its fill.
void MainWindowTest::userSwatchOutline() {
    frmStudio& w = fixture_.openWindow();
    Shape* swatch = w.shUser(1);
    // Passing 0x00FF0000 shows blue, so the colour value keeps red in its low byte.
    swatch->setFillColor(0x00FF0000);  // blue
    const QImage image = swatch->grab().toImage();
    const int middle = image.height() / 2;
    const QColor outline = swatch->palette().color(QPalette::WindowText);
    // Three outline pixels on each side: for a grab 100 wide, x = 0..2 and 97..99 are outline,
    // while x = 3 and 96 are blue fill.
    for (int x = 0; x < 3; ++x) QCOMPARE(QColor(image.pixel(x, middle)), outline);
    QCOMPARE(QColor(image.pixel(3, middle)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(image.width() - 3, middle)), outline);
    QCOMPARE(QColor(image.pixel(image.width() - 4, middle)), QColor(Qt::blue));
}

// Nothing in the main window reacts to the keyboard.
void MainWindowTest::keyboardDoesNothing() {
    frmStudio& w = fixture_.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_0,
                              Qt::Key_3, Qt::Key_S, Qt::Key_F1}) {
        // Each key goes to the window and then to whatever widget holds focus, so a child with
        // focus cannot escape the check.
        QTest::keyClick(&w, key);
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr) QTest::keyClick(focused, key);
    }
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        QVERIFY(w.MMA(k)->FileName().isEmpty());
        QVERIFY(!w.lblStop(k)->isVisible());
    }
    // Closing here gives the next test a window in its load state.
    fixture_.closeWindow();
}

// Where a press lands and what it starts: the stock file of the button, or nothing.
void MainWindowTest::pressByPixel_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("plays");  // stock button index whose file slot 0 loads; -1: nothing

    // Four rows per stock button: the centre (64, 43 is half of 129×87, rounded down); both corner
    // pixels, where bottomRight() is inclusive, so topLeft + (128, 86); and a point 2 pixels left
    // of the button, on its 4-pixel play frame, which starts nothing.
    for (int i = 0; i < 14; ++i) {
        const QRect b = test::oracle::pixels(test::oracle::stockButton(i));
        QTest::addRow("button %d centre", i) << b.topLeft() + QPoint(64, 43) << i;
        QTest::addRow("button %d top-left pixel", i) << b.topLeft() << i;
        QTest::addRow("button %d bottom-right pixel", i) << b.bottomRight() << i;
        QTest::addRow("button %d frame rim", i) << b.topLeft() + QPoint(-2, 40) << -1;
    }
    // Points on the background picture, the version label and the rims of user elements must start
    // no sound in any slot.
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
        // A press on stock button i always loads slot 0, with the stock file's path and the tag
        // set to the index as text.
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
    // Pressing button 3 first makes slot 0's overlay visible, so the hit tests that follow check
    // stacking rather than mere visibility.
    test::pressAt(w, test::centreOf(w.imgButton(3)));
    QVERIFY(w.lblStop(0)->isVisible());
    QCOMPARE(test::elementAt(w, w.lblStop(0)->geometry().center()), w.lblStop(0));
    QCOMPARE(test::elementAt(w, w.MMX1(0)->geometry().center()), w.MMX1(0));
    // User button 14, the About image and the link image are not covered by anything, so a press
    // at their centres reaches them.
    QCOMPARE(test::elementAt(w, test::centreOf(w.imgButton(14))), w.imgButton(14));
    QCOMPARE(test::elementAt(w, test::centreOf(w.imgAbout)), w.imgAbout);
    QCOMPARE(test::elementAt(w, test::centreOf(w.imgSelviolink)), w.imgSelviolink);
    fixture_.closeWindow();
}

// QTEST_MAIN supplies main() with a QApplication, and the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
