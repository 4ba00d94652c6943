#include "app/single_instance.h"

#include "base/file_descriptor.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace selvio {

namespace {

constexpr int kAnswerWaitMs = 1000;
constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kAnswer = "raised\n";
// More than a request takes: a peer that sends this much without one is not a copy of ours.
constexpr qsizetype kMostBytes = 64;

// The socket address of a path; false when the path is too long for one.
bool addressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

const sockaddr* generic(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

}  // namespace

// One later start's connection: its request is read as it comes and answered, then the
// connection is closed.
class SingleInstance::Connection : public QObject {
public:
    Connection(int fd, SingleInstance* instance) : QObject(instance), fd_(fd), instance_(instance) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Connection::read);
    }

private:
    void read() {
        char chunk[kMostBytes];
        const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got > 0) received_.append(chunk, static_cast<qsizetype>(got));
        if (received_.contains(
                QByteArrayView(kRequest.data(), static_cast<qsizetype>(kRequest.size())))) {
            emit instance_->activationRequested();
            // A few bytes into an empty socket buffer: the write does not block, and a peer that
            // has gone is no reason to stop this copy.
            [[maybe_unused]] const ssize_t sent =
                ::send(fd_.get(), kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
            deleteLater();
        } else if (got <= 0 || received_.size() > kMostBytes) {
            deleteLater();
        }
    }

    FileDescriptor fd_;
    SingleInstance* instance_;
    QByteArray received_;
};

// The socket this copy listens on; the socket file goes with it.
class SingleInstance::Listener : public QObject {
public:
    Listener(int fd, QString path, SingleInstance* instance)
        : QObject(instance), fd_(fd), path_(std::move(path)), instance_(instance) {
        if (!fd_.valid()) return;
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Listener::acceptAll);
    }
    ~Listener() override {
        if (fd_.valid()) ::unlink(QFile::encodeName(path_).constData());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    void acceptAll() {
        for (;;) {
            const int client = ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) return;
            new Connection(client, instance_);
        }
    }

    FileDescriptor fd_;
    QString path_;
    SingleInstance* instance_;
};

QString SingleInstance::socketPathFor(const QString& settingsPath) {
    const QByteArray hash = QCryptographicHash::hash(
        QFile::encodeName(QFileInfo(settingsPath).absoluteFilePath()), QCryptographicHash::Sha256);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/selvioplayer-") + QString::fromLatin1(hash.toHex().left(16));
}

QString SingleInstance::socketPathForSettingsFile() { return socketPathFor(settings::filePath()); }

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), socketPath_(socketPath) {
    connect(this, &SingleInstance::activationRequested, this, &SingleInstance::bringToFront);
    // Two starts at the same moment: the lock lets one of them look and listen before the other
    // looks. A lock that cannot be had in time is no reason not to start.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.tryLock(2 * kAnswerWaitMs);
    if (askRunningCopy()) return;
    listen();
}

SingleInstance::~SingleInstance() = default;

// A copy that accepts the connection is running, whether or not it answers in time (it may be
// busy saving): this start ends either way.
bool SingleInstance::askRunningCopy() {
    sockaddr_un address;
    if (!addressOf(socketPath_, address)) return false;
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return false;
    // Every step below waits at most this long: connecting to a copy too busy to accept, sending,
    // and waiting for its answer.
    const timeval wait{kAnswerWaitMs / 1000, (kAnswerWaitMs % 1000) * 1000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(socket.get(), generic(address), sizeof address) != 0) return false;
    bool answered = false;
    if (::send(socket.get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(kRequest.size())) {
        char answer[kAnswer.size()];
        std::size_t got = 0;
        while (got < sizeof answer) {
            const ssize_t n = ::recv(socket.get(), answer + got, sizeof answer - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        answered = got == sizeof answer && std::string_view(answer, got) == kAnswer;
    }
    std::fprintf(stderr, "selvioplayer: already running for this user; %s\n",
                 answered ? "brought its window to the front" : "it did not answer");
    return true;
}

void SingleInstance::listen() {
    sockaddr_un address;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const char* failed = nullptr;
    if (!addressOf(socketPath_, address)) {
        failed = "the path is too long for a socket";
    } else if (fd < 0) {
        failed = std::strerror(errno);
    } else {
        // Nothing answered, so a socket file there is one a copy that died left behind.
        ::unlink(address.sun_path);
        if (::bind(fd, generic(address), sizeof address) != 0 ||
            ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0)
            failed = std::strerror(errno);
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "selvioplayer: cannot watch for a second start at %s: %s\n",
                     qPrintable(socketPath_), failed);
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    listener_ = new Listener(fd, socketPath_, this);
}

// The window comes to the front as it is; a dialog open over it stays on top of it.
void SingleInstance::bringToFront() {
    if (window_.isNull()) return;
    window_->raise();
    window_->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace selvio
