// A long seeded random run of presses and self-ending sounds through the real window and the real
// player, checking after each event that what the operator sees is true:
//  - a slot whose FileName is empty shows neither overlay nor meter;
//  - a shown overlay (and its meter) lies over the button its slot's tag names;
//  - no frame is red whose button no slot plays.
// SELVIO_SEED replays a run; SELVIO_EVENTS sets its length.

#include "app/main_window.h"
#include "support/fixtures.h"
#include "support/studio.h"

#include <QDir>
#include <QTest>

#include <random>

using namespace selvio;

namespace {

quint64 seedFromEnvironment() {
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("SELVIO_SEED").toULongLong(&ok);
    return ok ? seed : std::random_device{}();
}

int eventCountFromEnvironment() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("SELVIO_EVENTS", &ok);
    return ok && count > 0 ? count : 1000;
}

// Returns a description of the first broken rule, or an empty text.
QString checkView(const frmStudio& w) {
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        const Player* player = w.MMA(k);
        const bool overlayShown = !w.lblStop(k)->isHidden();
        const bool meterShown = !w.MMX1(k)->isHidden();
        if (player->FileName().isEmpty() && (overlayShown || meterShown))
            return QStringLiteral("slot %1 is free but shows its overlay or meter").arg(k);
        if (overlayShown != meterShown)
            return QStringLiteral("slot %1 shows only one of overlay and meter").arg(k);
        if (!overlayShown) continue;
        const std::optional<int> button = w.buttonOfSlot(k);
        if (!button || w.imgButton(*button) == nullptr)
            return QStringLiteral("slot %1 shows its overlay but names no button").arg(k);
        const HotSpot* hotSpot = w.imgButton(*button);
        if (w.lblStop(k)->Left() != hotSpot->Left() || w.lblStop(k)->Top() != hotSpot->Top() ||
            w.MMX1(k)->Left() != hotSpot->Left())
            return QStringLiteral("slot %1's overlay is not over button %2").arg(k).arg(*button);
        if (w.stopPath(k) != player->FileName())
            return QStringLiteral("slot %1's overlay stops another file").arg(k);
    }
    for (int i = 0; i < frmStudio::kStockButtons; ++i) {
        if (w.shPlay(i)->borderColor() != 0x000000FF) continue;
        bool played = false;
        for (int k = 0; k < frmStudio::kSlots; ++k) {
            played = played || (w.buttonOfSlot(k) == i && !w.MMA(k)->FileName().isEmpty());
        }
        if (!played) return QStringLiteral("frame %1 is red but no slot plays its button").arg(i);
    }
    return {};
}

}  // namespace

class PropertyTest : public QObject {
    Q_OBJECT
private slots:
    void viewStaysTrueUnderRandomPresses();
};

void PropertyTest::viewStaysTrueUnderRandomPresses() {
    const quint64 seed = seedFromEnvironment();
    const int events = eventCountFromEnvironment();
    // Printed first, so that even a run cut short by a sanitizer can be replayed.
    qInfo("seed %llu (replay with SELVIO_SEED=%llu)", seed, seed);
    std::mt19937_64 random(seed);
    auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    // Every button names a sound of 20 to 300 ms, so sounds end by themselves all the time.
    test::StudioFixture fixture(0.02);
    for (int i = 0; i < frmStudio::kStockButtons; ++i)
        QVERIFY(test::writeWav(fixture.stockPath(i), uniform(20, 300) / 1000.0, 200.0 + 25.0 * i));
    frmStudio& w = fixture.openWindow();
    for (int n = 0; n < frmStudio::kUserButtons; ++n) {
        const QString path = fixture.folder() + QStringLiteral("/user %1.wav").arg(n);
        QVERIFY(test::writeWav(path, uniform(20, 300) / 1000.0, 700.0 + 40.0 * n));
        w.setUserSoundPath(n, path);
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const QString replay = QStringLiteral(" (replay with SELVIO_SEED=%1)").arg(seed);
    int presses = 0, stops = 0, waits = 0;
    for (int event = 0; event < events; ++event) {
        const int kind = uniform(0, 9);
        if (kind <= 4) {
            test::pressAt(w, test::centreOf(w.imgButton(uniform(0, frmStudio::kButtons - 1))));
            ++presses;
        } else if (kind <= 6) {
            const int k = uniform(0, frmStudio::kSlots - 1);
            if (!w.lblStop(k)->isHidden()) {
                const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton,
                                                   Qt::MiddleButton};
                test::pressAt(w, w.lblStop(k)->geometry().center(), buttons[uniform(0, 2)]);
                ++stops;
            }
        } else {
            QTest::qWait(uniform(1, 40));
            ++waits;
        }
        QCoreApplication::processEvents();
        const QString broken = checkView(w);
        if (!broken.isEmpty())
            QFAIL(qPrintable(QStringLiteral("after event %1: %2").arg(event).arg(broken) + replay));
    }
    qInfo("%d events (%d presses, %d stop presses, %d waits), seed %llu", events, presses, stops,
          waits, seed);
    fixture.closeWindow();
}

QTEST_MAIN(PropertyTest)
#include "test_property.moc"
