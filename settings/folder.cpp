/*
 * Builds the settings folder from the environment: an absolute or working-folder-relative
 * XDG_CONFIG_HOME, else HOME plus /.config, then the application folder is normalised and trailing
 * slashes are trimmed.
 */
#include "settings/folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace selvio::settings {

namespace {

// Treats an unset and an empty variable alike, returning null for both.
const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// $XDG_CONFIG_HOME made absolute, else ~/.config. A relative one whose working folder cannot be
// read is not used.
std::string configHome() {
    if (const char* config = nonEmptyVariable("XDG_CONFIG_HOME")) {
        if (config[0] == '/') return config;
        std::error_code error;
        const std::filesystem::path working = std::filesystem::current_path(error);
        // If the working folder cannot be read, falls through to HOME.
        if (!error) return working.string() + '/' + config;
    }
    const char* home = nonEmptyVariable("HOME");
    // With HOME unset or empty this yields "/.config".
    return std::string(home != nullptr ? home : "") + "/.config";
}

}  // namespace

std::string folderPath() {
    // For example "/x/.config/../c/" with the application name appended normalises to
    // "/x/c/SelvioPlayer1", with no trailing slash left.
    std::string plain =
        std::filesystem::path(configHome() + '/' + kApplication).lexically_normal().string();
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    return plain;
}

std::string filePathText() { return folderPath() + '/' + kApplication + ".conf"; }

}  // namespace selvio::settings
