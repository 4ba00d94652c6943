#pragma once
// The running copy as a later run reaches it: the socket the copies meet at, and one request sent
// there with its answer read. The C library and the C++ library alone, no Qt: the run that hands
// a command over (selvioplayer --press) loads nothing more (main.cpp).

#include <optional>
#include <string>
#include <string_view>

struct sockaddr_un;

namespace selvio {

// How long a later run waits for each step (connecting, sending, the answer).
inline constexpr int kCopyWaitMs = 1000;

// The meeting place of the copies that share a settings folder (configHome): a socket in the
// user's private runtime folder, named after that settings folder.
std::string copySocketPathIn(std::string_view runtimeFolder, std::string_view configHome);

// The same for this process's environment. The runtime folder is $XDG_RUNTIME_DIR, which only the
// user can enter (made, mode 0700, when makeFolder and it is gone); without one, a folder of the
// user's own in $TMPDIR or /tmp, made (mode 0700) when makeFolder and refused when it is not a
// folder of this user's that no one else may enter. The settings folder is $XDG_CONFIG_HOME, else
// ~/.config, where the settings file lies. Nothing when there is no such place: no copy can be
// met then.
std::optional<std::string> copySocketPath(bool makeFolder);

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
    std::string answer;  // Answered: the line, without its line feed
};

// Sends one request line (line feed included) to the copy at socketPath and reads its answer,
// waiting at most waitMs for each step.
CopyReply askCopy(const std::string& socketPath, std::string_view line, int waitMs = kCopyWaitMs);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd);
// The socket address of a path; false when the path is too long for one.
bool socketAddressOf(const std::string& path, sockaddr_un& address);

}  // namespace selvio
