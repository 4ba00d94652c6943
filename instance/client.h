#pragma once
// The running instance as a later run reaches it: the socket the instances meet at, and one
// request sent there with its answer read. The C library and the C++ library alone, no Qt: the
// command client (selvioplayer-ctl) loads nothing more.

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_un;

namespace selvio::instance {

// How long a later run waits for each step (connecting, sending, the answer).
inline constexpr int kWaitMs = 1000;

// The meeting place of the instances that share a settings folder (settings/folder.h): a socket
// in the user's private runtime folder, named after that settings folder.
std::string socketPathIn(std::string_view runtimeFolder, std::string_view settingsFolder);

// Why a folder is no private runtime folder for a user with user id uid: null when it is one (a
// folder, not a link, of that user, that no one else may enter), else a few words saying why.
const char* privateFolderProblem(const std::string& path, uid_t uid);

// The socket for this process's environment, or why there is none.
struct SocketPlace {
    std::optional<std::string> path;
    std::string problem;  // without a path: why, as the end of a sentence
};
// The runtime folder is $XDG_RUNTIME_DIR, which only the user can enter (made, mode 0700, when
// makeFolder and it is gone); without one, selvioplayer/runtime in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), below the home folder where no other user can take its name
// first, made (mode 0700) when makeFolder and refused when privateFolderProblem finds one.
SocketPlace socketPlace(bool makeFolder);
// The path alone.
std::optional<std::string> socketPath(bool makeFolder);

// What a running instance made of one request.
struct Reply {
    enum class Outcome {
        NoInstance,  // nothing listens at the socket: no instance runs
        NotOurs,     // the socket or the instance at it is another user's: nothing was sent
        NoAnswer,    // an instance took the connection but did not answer in time
        Closed,      // an instance took the connection and closed it without an answer
        Answered,
    };
    Outcome outcome = Outcome::NoInstance;
    std::string answer;  // Answered: the line, without its line feed
};

// Sends one request line (line feed included) to the instance at socketPath and reads its
// answer, waiting at most waitMs for each step.
Reply ask(const std::string& socketPath, std::string_view line, int waitMs = kWaitMs);

// What went wrong with a reply that is not a plain "ok", as the end of a line.
std::string failure(const Reply& reply, const std::string& socketPath);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd);
// The socket address of a path; false when the path is too long for one.
bool socketAddressOf(const std::string& path, sockaddr_un& address);

}  // namespace selvio::instance
