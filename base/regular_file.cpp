#include "base/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvio {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "of another kind";
}

// Says why in problem and closes fd; -1.
int refuse(int fd, std::string& problem, const std::string& why) {
    problem = why;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

int openRegularFile(const char* path, int flags, mode_t mode, std::string& problem) {
    const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    // ELOOP: the name is a link. ENXIO: a FIFO no one reads, or a device that is not there.
    if (fd < 0 && errno == ELOOP) return refuse(fd, problem, "a link, which is not followed");
    if (fd < 0 && errno == ENXIO) return refuse(fd, problem, "not a regular file");
    if (fd < 0) return refuse(fd, problem, std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0) return refuse(fd, problem, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return refuse(fd, problem,
                      std::string("not a regular file (") + kindOf(status.st_mode) + ")");
    // A regular file's reads and writes never wait for another end: the flag is of no more use.
    const int open = ::fcntl(fd, F_GETFL);
    if (open < 0 || ::fcntl(fd, F_SETFL, open & ~O_NONBLOCK) != 0)
        return refuse(fd, problem, std::strerror(errno));
    return fd;
}

}  // namespace selvio
