#pragma once
// Turns SIGTERM (logoff, shutdown), SIGHUP (terminal gone) and SIGINT (Ctrl+C) into a close of
// the main window, so that the close sequence runs and the user buttons are saved.

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>

namespace selvio {

class CloseOnSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one instance may exist at a time.
    explicit CloseOnSignals(QWidget* window, QObject* parent = nullptr);
    ~CloseOnSignals() override;

    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    void onSignal();

    QPointer<QWidget> window_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace selvio
