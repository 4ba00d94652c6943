#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

namespace selvio {

namespace {

// The window a hot-spot lies on, when it names its hot-spots.
const HotSpotNames* namesOf(const QWidget* spot) {
    return dynamic_cast<const HotSpotNames*>(spot->parentWidget());
}

class HotSpotAccessible : public QAccessibleWidget {
public:
    explicit HotSpotAccessible(HotSpotWidget* spot)
        : QAccessibleWidget(spot, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        const HotSpotNames* names = namesOf(spot());
        if (names != nullptr && kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return names->hotSpotName(spot());
        if (names != nullptr && kind == QAccessible::Description) {
            const QString description = names->hotSpotDescription(spot());
            if (!description.isEmpty()) return description;
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // A press is a left click: the mouse-down that starts a sound, then the click that opens a
    // window or a website. Queued, so a modal window it opens never runs inside the
    // assistive technology's own call.
    void doAction(const QString& action) override {
        if (action != pressAction()) return;
        QTimer::singleShot(0, spot(), [target = QPointer<HotSpotWidget>(spot())] {
            if (target) emit target->mouseDown(kLeftMouseButton);
            if (target) emit target->clicked();
        });
    }

private:
    HotSpotWidget* spot() const { return static_cast<HotSpotWidget*>(widget()); }
};

QAccessibleInterface* hotSpotFactory(const QString& /*className*/, QObject* object) {
    auto* spot = qobject_cast<HotSpotWidget*>(object);
    // Only hot-spots themselves; a class derived from them would have its own reasons.
    if (spot == nullptr || spot->metaObject() != &HotSpotWidget::staticMetaObject) return nullptr;
    // Qt's accessibility cache owns the interface and deletes it with the widget.
    return new HotSpotAccessible(spot);
}

}  // namespace

void installHotSpotAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(hotSpotFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace selvio
