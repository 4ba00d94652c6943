#pragma once
// A line on standard error in the player's own voice: "selvioplayer: " before it, a newline after
// it. Plain C++, so any part may say something, the command client's too.

#include <cstdarg>
#include <cstdio>

namespace selvio {

// The name the program is installed and started under, and the one its lines begin with.
inline constexpr char kProgramName[] = "selvioplayer";

// Writes "selvioplayer: ", the text printf's format makes, and a newline, as one line: standard
// error's lock is held for the three, so that a line from another thread cannot land inside it.
[[gnu::format(printf, 1, 2)]] inline void errorLine(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    flockfile(stderr);
    std::fputs(kProgramName, stderr);
    std::fputs(": ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    funlockfile(stderr);
    va_end(arguments);
}

}  // namespace selvio
