#include "support/modal.h"

#include <QApplication>

namespace selvio::test {

ModalWatch::ModalWatch(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> whileOpen,
                       std::chrono::milliseconds limit)
    : matches_(std::move(matches)), whileOpen_(std::move(whileOpen)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { poll(); });
    poll_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, &watchdog_, [this] {
        fired_ = true;
        closeAllModals();
    });
    watchdog_.start(limit);
}

void ModalWatch::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || !matches_(modal)) return;
    // Stopped first: whileOpen may run modal loops of its own, in which this poll must not fire.
    poll_.stop();
    opened_ = true;
    const QPointer<QWidget> guarded(modal);
    whileOpen_(modal);
    if (guarded && guarded->isVisible()) guarded->close();
}

void ModalWatch::closeAllModals() {
    // A modal widget may sit over another; a bounded loop, as a widget may refuse to close.
    for (int i = 0; i < 10; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        modal->close();
    }
}

}  // namespace selvio::test
