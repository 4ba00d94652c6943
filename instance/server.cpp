#include "instance/server.h"

#include "base/error_line.h"
#include "base/file_descriptor.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace selvio::instance {

namespace {

// The request of a start that brings the window to the front, as copies have always sent it.
constexpr std::string_view kRaiseRequest = "raise\n";
// Connections taken at one wake of the event loop; more wait for the next, so that a flood of
// them cannot keep the window from painting.
constexpr int kMostAcceptsAtOnce = 16;
constexpr std::string_view kRefusedBusy = "refused busy";
constexpr std::string_view kRefusedStarting = "refused starting";

// One line into an empty socket buffer: the write does not block, and a peer that has gone is no
// reason to stop this instance.
void answer(int fd, std::string_view text) {
    std::string line(text);
    line += '\n';
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Whether the peer has closed its end: a later run that gave up waiting for the answer.
bool peerGone(int fd) {
    pollfd check{fd, 0, 0};
    return ::poll(&check, 1, 0) == 1 && (check.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace

// One later run's connection: its request line is read as it comes, run and answered, then the
// connection is closed; so it is when no whole request has come within kAnswerWaitMs.
class Server::Connection : public QObject {
public:
    Connection(int fd, Server* instance) : QObject(instance), fd_(fd), instance_(instance) {
        ++instance_->connections_;
        notifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &Connection::read);
        QTimer::singleShot(kAnswerWaitMs, this, [this] { close(); });
    }
    ~Connection() override { --instance_->connections_; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    void close() {
        if (closed_) return;
        closed_ = true;
        notifier_->setEnabled(false);
        deleteLater();
    }

    void read() {
        if (closed_) return;
        // Into the fixed buffer, never past the longest request.
        const ssize_t got =
            ::recv(fd_.get(), received_.data() + size_, received_.size() - size_, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got <= 0) {
            close();
            return;
        }
        size_ += static_cast<std::size_t>(got);
        const std::string_view text(received_.data(), size_);
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            if (size_ < received_.size()) return;
            respond(ParsedRequest{std::nullopt, "too-long"});
            close();
            return;
        }
        respond(parseRequest(text.substr(0, end)));
        close();
    }

    void respond(const ParsedRequest& parsed) {
        if (!parsed.request) {
            instance_->reportRefusal(parsed.problem);
            answer(fd_.get(), std::string(kAnswerRefused) + parsed.problem);
            return;
        }
        if (parsed.request->kind == Request::Kind::Raise) {
            emit instance_->activationRequested();
            answer(fd_.get(), kAnswerRaised);
            return;
        }
        // A run that gave up waiting has told its user that the command was dropped: so it is,
        // rather than run late.
        if (peerGone(fd_.get())) return;
        answer(fd_.get(), instance_->take(*parsed.request));
    }

    FileDescriptor fd_;
    Server* instance_;
    QSocketNotifier* notifier_ = nullptr;
    std::array<char, kMaxRequest> received_;
    std::size_t size_ = 0;
    bool closed_ = false;
};

// The socket this instance listens on; the socket file goes with it.
class Server::Listener : public QObject {
public:
    Listener(int fd, std::string path, Server* instance)
        : QObject(instance), fd_(fd), path_(std::move(path)), instance_(instance) {
        if (!fd_.valid()) return;
        notifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &Listener::acceptSome);
        resume_.setSingleShot(true);
        connect(&resume_, &QTimer::timeout, this, [this] { notifier_->setEnabled(true); });
    }
    ~Listener() override {
        if (fd_.valid()) ::unlink(path_.c_str());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    void acceptSome() {
        for (int i = 0; i < kMostAcceptsAtOnce; ++i) {
            // Past the second's share, the listener sleeps until the next second: what comes
            // meanwhile waits in the kernel's queue, which refuses what does not fit.
            if (const int waitMs = instance_->acceptWaitMs(); waitMs > 0) {
                notifier_->setEnabled(false);
                resume_.start(waitMs);
                instance_->reportRefusal("busy");
                return;
            }
            const int client = ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) return;
            if (!peerIsThisUser(client)) {
                ::close(client);
                instance_->reportRefusal("another-user");
            } else if (instance_->connections_ >= kMostConnections) {
                answer(client, kRefusedBusy);
                ::close(client);
                instance_->reportRefusal("busy");
            } else {
                new Connection(client, instance_);
            }
        }
    }

    FileDescriptor fd_;
    std::string path_;
    Server* instance_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer resume_;
};

QString Server::socketPathHere() {
    const SocketPlace place = socketPlace(true);
    if (!place.path) {
        errorLine("cannot watch for a second start or take commands: %s", place.problem.c_str());
        return {};
    }
    return QFile::decodeName(QByteArray::fromStdString(*place.path));
}

Server::Server(const QString& socketPath, QObject* parent, const QString& settingsFile)
    : QObject(parent), socketPath_(QFile::encodeName(socketPath).toStdString()) {
    connect(this, &Server::activationRequested, this, &Server::bringToFront);
    const QString settings = settingsFile.isEmpty() ? settings::filePath() : settingsFile;
    if (socketPath.isEmpty()) {
        if (lockSettingsFile(settings)) listener_ = new Listener(-1, {}, this);
        return;
    }
    // Two starts at the same moment: the lock lets one of them look and listen before the other
    // looks. A lock that cannot be had in time is no reason not to start.
    QLockFile lock(socketPath + QStringLiteral(".lock"));
    lock.tryLock(2 * kAnswerWaitMs);
    if (askRunningInstance() || !lockSettingsFile(settings)) return;
    listen();
}

bool Server::lockSettingsFile(const QString& settingsFile) {
    // Held while this instance runs; left by one that died, it is taken over (QLockFile knows the
    // process that holds it). A lock that cannot be made at all (a folder not writable) is no
    // reason not to start: the socket still keeps a second instance away.
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    settingsLock_ = std::make_unique<QLockFile>(settingsFile + QStringLiteral(".running"));
    settingsLock_->setStaleLockTime(0);
    if (settingsLock_->tryLock(0) || settingsLock_->error() != QLockFile::LockFailedError)
        return true;
    qint64 pid = 0;
    QString host, application;
    settingsLock_->getLockInfo(&pid, &host, &application);
    errorLine(
        "already running for this settings file (process %lld holds %s) but it could not be "
        "reached at its socket; not starting a second",
        static_cast<long long>(pid), qPrintable(settingsFile + QStringLiteral(".running")));
    settingsLock_.reset();
    exitStatus_ = 1;
    return false;
}

// The listener and the open connections go first, while this object is whole: a connection's
// destructor counts it out.
Server::~Server() {
    const QObjectList owned = children();
    qDeleteAll(owned);
}

// An instance that accepts the connection is running, whether or not it answers in time (it may
// be busy saving): this start ends either way.
bool Server::askRunningInstance() {
    const Reply reply = ask(socketPath_, kRaiseRequest);
    if (reply.outcome == Reply::Outcome::NoInstance || reply.outcome == Reply::Outcome::NotOurs)
        return false;
    const bool answered =
        reply.outcome == Reply::Outcome::Answered && reply.answer == kAnswerRaised;
    errorLine("already running for this user; %s",
              answered ? "brought its window to the front" : "it did not answer");
    return true;
}

void Server::listen() {
    sockaddr_un address;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const char* failed = nullptr;
    if (!socketAddressOf(socketPath_, address)) {
        failed = "the path is too long for a socket";
    } else if (fd < 0) {
        failed = std::strerror(errno);
    } else {
        // Nothing answered, so a socket file there is one an instance that died left behind.
        ::unlink(address.sun_path);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 ||
            ::listen(fd, kMostConnections) != 0)
            failed = std::strerror(errno);
    }
    if (failed != nullptr) {
        errorLine("cannot watch for a second start at %s: %s", socketPath_.c_str(), failed);
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    listener_ = new Listener(fd, socketPath_, this);
}

int Server::acceptWaitMs() {
    const auto now = std::chrono::steady_clock::now();
    if (now - acceptSecondStart_ >= std::chrono::seconds(1)) {
        acceptSecondStart_ = now;
        acceptsThisSecond_ = 0;
    }
    if (acceptsThisSecond_ < kMostConnectionsPerSecond) {
        ++acceptsThisSecond_;
        return 0;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(acceptSecondStart_ +
                                                                   std::chrono::seconds(1) - now);
    return std::max(1, static_cast<int>(left.count()));
}

std::string_view Server::take(const Request& request) {
    const auto now = std::chrono::steady_clock::now();
    if (now - secondStart_ >= std::chrono::seconds(1)) {
        secondStart_ = now;
        requestsThisSecond_ = 0;
    }
    if (++requestsThisSecond_ > kMostRequestsPerSecond) {
        reportRefusal("busy");
        return kRefusedBusy;
    }
    if (!handler_) return kRefusedStarting;
    return handler_(request);
}

void Server::reportRefusal(const char* problem) {
    if (refusals_.allow()) errorLine("a request to the running copy was refused: %s", problem);
}

// The window comes to the front as it is; a dialog open over it stays on top of it.
void Server::bringToFront() {
    if (window_.isNull()) return;
    window_->raise();
    window_->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace selvio::instance
