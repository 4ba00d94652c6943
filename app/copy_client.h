#pragma once
// The running copy as a later run reaches it: the socket the copies meet at, and one request sent
// there with its answer read. Qt's core library and POSIX sockets only, so that the run that hands
// a command over (selvioplayer --press) loads nothing more (main.cpp).

#include <QByteArray>
#include <QString>

struct sockaddr_un;

namespace selvio {

// How long a later run waits for each step (connecting, sending, the answer).
inline constexpr int kCopyWaitMs = 1000;

// The meeting place of the copies that use the settings file at settingsPath: a socket in the
// user's own runtime folder ($XDG_RUNTIME_DIR, which only the user can enter), named after the
// settings file's path.
QString copySocketPathFor(const QString& settingsPath);
// The same for this user's settings file.
QString copySocketPath();

// What a running copy made of one request.
struct CopyReply {
    enum class Outcome {
        NoCopy,    // nothing listens at the socket: no copy runs
        NotOurs,   // the socket or the copy at it is another user's: nothing was sent
        NoAnswer,  // a copy took the connection but did not answer in time
        Closed,    // a copy took the connection and closed it without an answer
        Answered,
    };
    Outcome outcome = Outcome::NoCopy;
    QByteArray answer;  // Answered: the line, without its line feed
};

// Sends one request line (line feed included) to the copy at socketPath and reads its answer,
// waiting at most waitMs for each step. Needs no application object.
CopyReply askCopy(const QString& socketPath, const QByteArray& line, int waitMs = kCopyWaitMs);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd);
// The socket address of a path; false when the path is too long for one.
bool socketAddressOf(const QString& path, sockaddr_un& address);

}  // namespace selvio
