#include "app/copy_client.h"

#include "base/file_descriptor.h"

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

namespace selvio {

namespace {

// Longer than any answer: a peer that sends more without a line feed is not a copy of ours.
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

const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A folder that this user owns and no one else may enter.
bool isPrivateFolder(const std::string& path) {
    struct stat folder {};
    return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
}

std::optional<std::string> runtimeFolder(bool makeFolder) {
    if (const char* runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        // The session made it; made here only when it is gone, as the desktop's own libraries do.
        if (makeFolder) ::mkdir(runtime, 0700);
        return std::string(runtime);
    }
    const char* temporary = absoluteVariable("TMPDIR");
    const std::string own = std::string(temporary != nullptr ? temporary : "/tmp") +
                            "/selvioplayer-" + std::to_string(::geteuid());
    if (makeFolder) ::mkdir(own.c_str(), 0700);  // an existing one is checked below
    if (!isPrivateFolder(own)) return std::nullopt;
    return own;
}

// The folder the settings file lies in, as the settings store finds it: $XDG_CONFIG_HOME (a
// relative one taken from the working folder), else ~/.config; written plainly, so that two
// spellings of one folder (a slash at the end, a "..") give one name.
std::optional<std::string> configHome() {
    std::string folder;
    if (const char* config = nonEmptyVariable("XDG_CONFIG_HOME")) {
        folder = config;
        if (folder.front() != '/') {
            std::error_code error;
            const std::filesystem::path working = std::filesystem::current_path(error);
            if (error) return std::nullopt;
            folder = working.string() + '/' + folder;
        }
    } else {
        const char* home = nonEmptyVariable("HOME");
        folder = std::string(home != nullptr ? home : "/") + "/.config";
    }
    std::string plain = std::filesystem::path(folder).lexically_normal().string();
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    return plain;
}

}  // namespace

std::string copySocketPathIn(std::string_view runtimeFolder, std::string_view configHome) {
    char name[32];
    std::snprintf(name, sizeof name, "/selvioplayer-%016" PRIx64, nameHash(configHome));
    return std::string(runtimeFolder) + name;
}

std::optional<std::string> copySocketPath(bool makeFolder) {
    const auto config = configHome();
    const auto runtime = config ? runtimeFolder(makeFolder) : std::nullopt;
    if (!runtime) return std::nullopt;
    return copySocketPathIn(*runtime, *config);
}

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

CopyReply askCopy(const std::string& socketPath, std::string_view line, int waitMs) {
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
        ::send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL);
    // The answer, up to its line feed, within waitMs however slowly it comes.
    reply.outcome = CopyReply::Outcome::NoAnswer;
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
            reply.outcome = CopyReply::Outcome::Closed;
            break;
        }
        received.append(chunk, static_cast<std::size_t>(got));
        if (const std::size_t end = received.find('\n'); end != std::string::npos) {
            reply.outcome = CopyReply::Outcome::Answered;
            reply.answer = received.substr(0, end);
            break;
        }
    }
    return reply;
}

}  // namespace selvio
