// Every hot-spot is a named, pressable button for a screen reader, and a user button's name
// follows its caption.
#include "app/about_window.h"
#include "app/main_window.h"
#include "app/websites.h"
#include "resources/pictures.h"
#include "support/browser_stand_in.h"
#include "support/studio.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace selvio;

namespace {

// Qt returns null when it has no interface for the widget.
QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

QString nameOf(QWidget* widget) {
    QAccessibleInterface* face = accessible(widget);
    // A placeholder instead of null, so a failed comparison shows a readable value instead of
    // crashing.
    return face == nullptr ? QStringLiteral("<no interface>") : face->text(QAccessible::Name);
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stockButtonIsNamedByItsCaption_data();
    void stockButtonIsNamedByItsCaption();
    void userButtonNameFollowsItsCaption();
    void everyHotSpotIsANamedButton();
    void pressPlaysTheStockButton();
    void pressOpensTheStationsWebsite();

private:
    test::StudioFixture fixture_{2.0};
    std::optional<test::BrowserStandIn> browser_;
    frmStudio* window_ = nullptr;
};

void TestAccessibility::init() {
    browser_.emplace();
    window_ = &fixture_.openWindow();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestAccessibility::cleanup() {
    fixture_.closeWindow();
    browser_.reset();
    window_ = nullptr;
}

// A stock button is named by the caption painted on it, written out here as the operator reads it.
void TestAccessibility::stockButtonIsNamedByItsCaption_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("first of the grid") << 0 << QStringLiteral("ΕΙΔΗΣΕΙΣ");
    QTest::newRow("end of row one") << 3 << QStringLiteral("ΔΙΑΦΗΜΙΣΕΙΣ");
    QTest::newRow("row three") << 10 << QStringLiteral("ΩΡΑ");
    QTest::newRow("fifth column") << 12 << QStringLiteral("ΣΗΜΑ ΣΤΑΘΜΟΥ");
    QTest::newRow("last") << 13 << QStringLiteral("ΕΚΤΑΚΤΟ");
}

void TestAccessibility::stockButtonIsNamedByItsCaption() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(nameOf(window_->imgButton(index)), name);
    // Every stock button has a name of its own.
    QSet<QString> names;
    // If any two stock buttons shared a name, the set would end up smaller than kStockButtons.
    for (int i = 0; i < frmStudio::kStockButtons; ++i) names.insert(nameOf(window_->imgButton(i)));
    QCOMPARE(names.size(), frmStudio::kStockButtons);
}

// User button n is imgButton(14 + n), after the stock buttons. The name is read back after each
// setCaption, so it has to follow the caption as it changes, not keep the value it had when made.
void TestAccessibility::userButtonNameFollowsItsCaption() {
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        Label* caption = window_->lblYourAudio(n);
        QVERIFY(caption != nullptr);
        QCOMPARE(nameOf(window_->imgButton(14 + n)), caption->caption());
        const QString first = QStringLiteral("ΚΑΛΗΜΕΡΑ %1").arg(n);
        caption->setCaption(first);
        QCOMPARE(nameOf(window_->imgButton(14 + n)), first);
        const QString second = QStringLiteral("ΔΕΛΤΙΟ ΕΙΔΗΣΕΩΝ %1").arg(n);
        caption->setCaption(second);
        QCOMPARE(nameOf(window_->imgButton(14 + n)), second);
    }
}

void TestAccessibility::everyHotSpotIsANamedButton() {
    QList<HotSpotWidget*> spots = window_->findChildren<HotSpotWidget*>();
    // Made without being shown, only so that its hot-spots can be counted; it is destroyed when
    // the function returns.
    frmAbout about(window_);
    spots << about.findChildren<HotSpotWidget*>();
    // The main window's kButtons hot-spots plus three more.
    QCOMPARE(spots.size(), frmStudio::kButtons + 3);
    for (HotSpotWidget* spot : spots) {
        QAccessibleInterface* face = accessible(spot);
        QVERIFY(face != nullptr);
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY2(!face->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(QStringLiteral("the hot-spot at (%1,%2) has no name")
                                .arg(spot->x())
                                .arg(spot->y())));
        QVERIFY(face->actionInterface() != nullptr);
        QVERIFY(face->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
    QCOMPARE(nameOf(window_->imgAbout), QStringLiteral("Στοιχεία για το πρόγραμμα"));
    QCOMPARE(accessible(window_->imgSelviolink)->text(QAccessible::Description),
             websites::kStation);
    QCOMPARE(accessible(about.imgMernakLink)->text(QAccessible::Description), websites::kMaker);
}

void TestAccessibility::pressPlaysTheStockButton() {
    accessible(window_->imgButton(5))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(window_->MMA(0)->FileName(), window_->stockSoundPath(5));
    // The tag carries the pressed button's index as text.
    QCOMPARE(window_->MMA(0)->tag(), QStringLiteral("5"));
}

void TestAccessibility::pressOpensTheStationsWebsite() {
    accessible(window_->imgSelviolink)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(browser_->urls, QStringList{websites::kStation});
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
