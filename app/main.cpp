// The entry procedure. A command for the running copy (selvioplayer --press 3) is handed over here,
// with nothing loaded but the C and C++ libraries: a desktop shortcut's press sounds without
// waiting for Qt and the window's libraries (the graphics, the fonts, the sound libraries) to be
// loaded and bound, which alone takes milliseconds of processor time, more on a busy machine. Every
// other run opens the window's module in window/ beside the program (window_main.cpp), which reads
// the whole command line.

#include "app/command_client.h"
#include "base/shared_library.h"

#include <cstdio>
#include <string>

#include <limits.h>
#include <unistd.h>

namespace {

// The module, in a folder beside the program's real file (not a link to it).
constexpr char kWindowModule[] = "window/selvioplayer-window.so";

std::string besideProgram(const char* name) {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    const std::string program(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return program.substr(0, program.rfind('/') + 1) + name;
}

int runWindow(int argc, char** argv) {
    const std::string module = besideProgram(kWindowModule);
    void* opened = selvio::openSharedLibrary(module.c_str());
    int (*windowMain)(int, char**) = nullptr;
    if (opened == nullptr || !selvio::resolve(opened, "selvioWindowMain", windowMain)) {
        std::fprintf(stderr, "selvioplayer: cannot open the window's module: %s\n", ::dlerror());
        return 1;
    }
    return windowMain(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto command = selvio::quickCopyCommand(argc, argv))
        return selvio::sendCopyCommand(*command);
    return runWindow(argc, argv);
}
