#include "app/close_signals.h"

#include <QApplication>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>

namespace selvio {

namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};
// The socket the handler writes to; set on the GUI thread before the handlers are installed.
volatile std::sig_atomic_t g_signalWriteFd = -1;

void onUnixSignal(int signo) {
    // The handler may interrupt code that is about to read errno.
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signo);
    // Nothing useful can be done on failure inside a signal handler; the write is non-blocking.
    [[maybe_unused]] const ssize_t written = ::write(g_signalWriteFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

CloseOnSignals::CloseOnSignals(QWidget* window, QObject* parent)
    : QObject(parent), window_(window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
    g_signalWriteFd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &CloseOnSignals::onSignal);

    struct sigaction action {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : kSignals) ::sigaction(signo, &action, nullptr);
}

CloseOnSignals::~CloseOnSignals() {
    for (const int signo : kSignals) ::signal(signo, SIG_DFL);
    g_signalWriteFd = -1;
    notifier_.reset();
    for (const int fd : fds_) {
        if (fd >= 0) ::close(fd);
    }
}

void CloseOnSignals::onSignal() {
    char buffer[16];
    while (::read(fds_[1], buffer, sizeof buffer) > 0) {
    }
    // A modal dialog (the editor, the About window) closes first, as if by its close box, so that
    // the main window's close sequence runs with nothing waiting on it.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == window_ || !modal->close()) break;
    }
    if (window_) window_->close();
}

}  // namespace selvio
