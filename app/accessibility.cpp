#include "app/accessibility.h"

#include "app/main_window.h"
#include "app/websites.h"
#include "resources/pictures.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

namespace selvio {

namespace {

const QString kStationLinkName = QStringLiteral("Ο ιστότοπος του σταθμού");

// The name of a main window hot-spot, read from the window at the moment it is asked for, so a
// user button's name follows its caption whenever the settings or the editor change it.
QString mainWindowName(const HotSpotWidget* spot) {
    const auto* window = qobject_cast<const frmStudio*>(spot->parentWidget());
    if (window == nullptr) return {};
    if (spot == window->imgAbout) return spot->toolTip();
    if (spot == window->imgSelviolink) return kStationLinkName;
    for (int i = 0; i < frmStudio::kButtons; ++i) {
        if (window->imgButton(i) != spot) continue;
        if (i < frmStudio::kStockButtons) return pictures::stockCaption(i);
        const Label* caption = window->lblYourAudio(i - frmStudio::kStockButtons);
        return caption == nullptr ? QString() : caption->caption();
    }
    return {};
}

class HotSpotAccessible : public QAccessibleWidget {
public:
    explicit HotSpotAccessible(HotSpotWidget* spot)
        : QAccessibleWidget(spot, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return mainWindowName(spot());
        if (kind == QAccessible::Description && isStationLink()) return websites::kStation;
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
    bool isStationLink() const {
        const auto* window = qobject_cast<const frmStudio*>(widget()->parentWidget());
        return window != nullptr && window->imgSelviolink == widget();
    }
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
