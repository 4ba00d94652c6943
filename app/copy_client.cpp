#include "app/copy_client.h"

#include "base/file_descriptor.h"
#include "settings/settings_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace selvio {

namespace {

// Longer than any answer: a peer that sends more without a line feed is not a copy of ours.
constexpr qsizetype kMostAnswerBytes = 64;

}  // namespace

bool socketAddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

// The socket file's mode and folder already keep others out; this costs one call and does not
// rely on them.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

QString copySocketPathFor(const QString& settingsPath) {
    const QByteArray hash = QCryptographicHash::hash(
        QFile::encodeName(QFileInfo(settingsPath).absoluteFilePath()), QCryptographicHash::Sha256);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/selvioplayer-") + QString::fromLatin1(hash.toHex().left(16));
}

QString copySocketPath() { return copySocketPathFor(settings::filePath()); }

CopyReply askCopy(const QString& socketPath, const QByteArray& line, int waitMs) {
    CopyReply reply;
    sockaddr_un address;
    if (!socketAddressOf(socketPath, address)) return reply;
    struct stat file {};
    if (::lstat(address.sun_path, &file) != 0 || !S_ISSOCK(file.st_mode)) return reply;
    if (file.st_uid != ::geteuid()) {
        reply.outcome = CopyReply::Outcome::NotOurs;
        return reply;
    }
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return reply;
    // Connecting to a copy too busy to accept, and sending, wait at most this long.
    const timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Refused: a socket left by a copy that died. Anything else (its queue of connections
        // full, the wait over) is a copy that runs but did not take this one.
        if (errno != ECONNREFUSED && errno != ENOENT) reply.outcome = CopyReply::Outcome::NoAnswer;
        return reply;
    }
    if (!peerIsThisUser(socket.get())) {
        reply.outcome = CopyReply::Outcome::NotOurs;
        return reply;
    }
    // A copy that refuses the connection (too many at once) may answer and close before the
    // request is sent: its answer is read all the same.
    [[maybe_unused]] const ssize_t sent =
        ::send(socket.get(), line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL);
    // The answer, up to its line feed, within waitMs however slowly it comes.
    reply.outcome = CopyReply::Outcome::NoAnswer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    QByteArray received;
    while (received.size() < kMostAnswerBytes) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{socket.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char chunk[kMostAnswerBytes];
        const ssize_t got = ::recv(socket.get(), chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            reply.outcome = CopyReply::Outcome::Closed;
            break;
        }
        received.append(chunk, static_cast<qsizetype>(got));
        if (const qsizetype end = received.indexOf('\n'); end >= 0) {
            reply.outcome = CopyReply::Outcome::Answered;
            reply.answer = received.left(end);
            break;
        }
    }
    return reply;
}

}  // namespace selvio
