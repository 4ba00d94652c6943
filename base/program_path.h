#pragma once
// Where the running program's own file lies, as the kernel says (/proc/self/exe, links followed).
// Nothing when it cannot be told for certain (no /proc in a chroot or a sandbox, a path too long):
// a folder guessed from the working folder or the program's name could be anyone's, and the
// program loads its plugins and reads its stock sounds from beside itself.

#include <optional>
#include <string>
#include <string_view>

#include <limits.h>
#include <unistd.h>

namespace selvio {

// The folder of a program file as the kernel reports it: an absolute path, else nothing.
inline std::optional<std::string> folderOfProgramFile(std::string_view file) {
    if (!file.starts_with('/')) return std::nullopt;
    const std::size_t slash = file.rfind('/');
    return std::string(file.substr(0, slash == 0 ? 1 : slash));
}

// The folder of this process's program file, or nothing.
inline std::optional<std::string> programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // A path that fills the buffer may have been cut short.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
    return folderOfProgramFile(std::string_view(path, static_cast<std::size_t>(length)));
}

}  // namespace selvio
