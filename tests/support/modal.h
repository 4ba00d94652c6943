#pragma once
// Drives a modal dialog from inside its own modal loop, without ever hanging a test.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace selvio::test {

// Watches for the next visible modal widget that `matches` accepts to become the active one (the
// event loop polls for it, so the check runs inside whichever modal loop is waiting) and then
// runs `whileOpen` with it. If whileOpen leaves the widget shown, it is closed afterwards. A
// watchdog closes every modal widget once `limit` has passed, so a test that goes wrong fails
// instead of hanging. Both stop when the watch goes out of scope.
class ModalWatch {
public:
    ModalWatch(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> whileOpen,
               std::chrono::milliseconds limit);
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // The widget came and whileOpen ran with it.
    bool opened() const { return opened_; }
    // The watchdog had to close the modal widgets.
    bool fired() const { return fired_; }

private:
    void poll();
    void closeAllModals();

    std::function<bool(QWidget*)> matches_;
    std::function<void(QWidget*)> whileOpen_;
    QTimer poll_;
    QTimer watchdog_;
    bool opened_ = false;
    bool fired_ = false;
};

inline constexpr std::chrono::milliseconds kModalLimit{20000};

// Runs whileOpen with the next modal widget of type T, as ModalWatch describes.
template <class T = QWidget>
[[nodiscard]] std::unique_ptr<ModalWatch> whenModal(std::function<void(T*)> whileOpen,
                                                    std::chrono::milliseconds limit = kModalLimit) {
    return std::make_unique<ModalWatch>(
        [](QWidget* widget) { return qobject_cast<T*>(widget) != nullptr; },
        [whileOpen = std::move(whileOpen)](QWidget* widget) { whileOpen(qobject_cast<T*>(widget)); },
        limit);
}

}  // namespace selvio::test
