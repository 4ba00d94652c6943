#include "instance/client.h"

#include "base/file_descriptor.h"
#include "instance/request.h"
#include "settings/folder.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace selvio::instance {

namespace {

// Longer than any answer: a peer that sends more without a line feed is not an instance of ours.
constexpr std::size_t kMostAnswerBytes = 64;

// A name for a folder that is the same in every process: 64-bit FNV-1a. Not a secret, only a
// spread of names; the folder it lies in keeps others out.
std::uint64_t nameHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

const char* absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The fallback runtime folder, below the user's cache folder: no other user can make a folder of
// that name there first, as any user can in /tmp.
std::optional<std::string> fallbackRuntimeFolder() {
    if (const char* cache = absoluteVariable("XDG_CACHE_HOME"))
        return std::string(cache) + "/selvioplayer/runtime";
    if (const char* home = absoluteVariable("HOME"))
        return std::string(home) + "/.cache/selvioplayer/runtime";
    return std::nullopt;
}

// Makes the folder and those it lies in that are missing (mode 0700).
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

SocketPlace runtimeFolder(bool makeFolder) {
    if (const char* runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        // The session made it; made here only when it is gone, as the desktop's own libraries do.
        if (makeFolder) ::mkdir(runtime, 0700);
        return {std::string(runtime), {}};
    }
    const auto own = fallbackRuntimeFolder();
    if (!own) return {std::nullopt, "there is neither $XDG_RUNTIME_DIR nor a home folder"};
    if (makeFolder) makeFolders(*own);  // an existing one is checked below
    if (const char* problem = privateFolderProblem(*own, ::geteuid()))
        return {std::nullopt, "without $XDG_RUNTIME_DIR, " + *own + " " + problem};
    return {own, {}};
}

// Why the running instance refused, from the word after "refused ".
std::string refusalReason(std::string_view word) {
    if (word == "busy") return "it is taking too many requests at once";
    if (word == "starting") return "it is still starting";
    if (word == "version") return "it is another version of the player";
    return std::string(word);
}

}  // namespace

std::string socketPathIn(std::string_view runtimeFolder, std::string_view settingsFolder) {
    char name[32];
    std::snprintf(name, sizeof name, "/selvioplayer-%016" PRIx64, nameHash(settingsFolder));
    return std::string(runtimeFolder) + name;
}

const char* privateFolderProblem(const std::string& path, uid_t uid) {
    struct stat folder {};
    if (::lstat(path.c_str(), &folder) != 0) return "cannot be made";
    if (S_ISLNK(folder.st_mode)) return "is a link, not a folder";
    if (!S_ISDIR(folder.st_mode)) return "is not a folder";
    if (folder.st_uid != uid) return "belongs to another user";
    if ((folder.st_mode & 077) != 0) return "may be entered by other users (its mode is not 0700)";
    return nullptr;
}

SocketPlace socketPlace(bool makeFolder) {
    SocketPlace place = runtimeFolder(makeFolder);
    if (place.path) place.path = socketPathIn(*place.path, settings::folderPath());
    return place;
}

std::optional<std::string> socketPath(bool makeFolder) { return socketPlace(makeFolder).path; }

bool socketAddressOf(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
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

Reply ask(const std::string& socketPath, std::string_view line, int waitMs) {
    Reply reply;
    sockaddr_un address;
    if (!socketAddressOf(socketPath, address)) return reply;
    struct stat file {};
    if (::lstat(address.sun_path, &file) != 0 || !S_ISSOCK(file.st_mode)) return reply;
    if (file.st_uid != ::geteuid()) {
        reply.outcome = Reply::Outcome::NotOurs;
        return reply;
    }
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return reply;
    // Connecting to an instance too busy to accept, and sending, wait at most this long.
    const timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Refused: a socket left by an instance that died. Anything else (its queue of connections
        // full, the wait over) is an instance that runs but did not take this one.
        if (errno != ECONNREFUSED && errno != ENOENT) reply.outcome = Reply::Outcome::NoAnswer;
        return reply;
    }
    if (!peerIsThisUser(socket.get())) {
        reply.outcome = Reply::Outcome::NotOurs;
        return reply;
    }
    // An instance that refuses the connection (too many at once) may answer and close before the
    // request is sent: its answer is read all the same.
    [[maybe_unused]] const ssize_t sent =
        ::send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL);
    // The answer, up to its line feed, within waitMs however slowly it comes.
    reply.outcome = Reply::Outcome::NoAnswer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::string received;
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
            reply.outcome = Reply::Outcome::Closed;
            break;
        }
        received.append(chunk, static_cast<std::size_t>(got));
        if (const std::size_t end = received.find('\n'); end != std::string::npos) {
            reply.outcome = Reply::Outcome::Answered;
            reply.answer = received.substr(0, end);
            break;
        }
    }
    return reply;
}

}  // namespace selvio::instance

namespace selvio::instance {

std::string failure(const Reply& reply, const std::string& socketPath) {
    switch (reply.outcome) {
    case Reply::Outcome::NoInstance: return "the player is not running for this user";
    case Reply::Outcome::NotOurs: return "the socket " + socketPath + " is another user's";
    case Reply::Outcome::NoAnswer:
        static_assert(kWaitMs % 1000 == 0, "said in whole seconds");
        return "the running copy did not answer within " + std::to_string(kWaitMs / 1000) + " s";
    case Reply::Outcome::Closed: return "the running copy closed the connection without an answer";
    case Reply::Outcome::Answered:
        if (reply.answer.starts_with(kAnswerRefused))
            return "the running copy refused it: " +
                   refusalReason(std::string_view(reply.answer).substr(kAnswerRefused.size()));
        return "the running copy answered '" + reply.answer.substr(0, 32) + "'";
    }
    return {};
}

}  // namespace selvio::instance
