#pragma once
// Opens a file that others may have put something in the place of (a folder that others may
// write in, a cache restored from elsewhere): a link in its last part is never followed, so that
// nothing is read or written through it into whatever it names, and the open never waits (a FIFO
// with no one at its other end, a device), so that no thread hangs in it. Only a regular file is
// taken.

#include <string>

#include <sys/types.h>

namespace selvio {

// flags are open(2)'s (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT ...); O_NOFOLLOW, O_NONBLOCK,
// O_CLOEXEC and O_NOCTTY are added, and O_NONBLOCK cleared again once the file is known to be a
// regular one. Returns the descriptor, the caller's to close; or -1 with why in problem ("a link,
// which is not followed", "not a regular file (a FIFO)", or the system's words).
int openRegularFile(const char* path, int flags, mode_t mode, std::string& problem);

}  // namespace selvio
