#pragma once
// Where the settings file lies, by the one rule every part of the program finds it: the settings
// file itself (settings_file.h) and the running instance's socket, which is named after this
// folder (instance/client.h). The C++ library alone, no Qt: the command client finds it too.

#include <string>

namespace selvio::settings {

// The settings file's organisation and application name, and with it the file's name.
inline constexpr auto kApplication = "SelvioPlayer1";

// The folder that holds the settings file: $XDG_CONFIG_HOME/SelvioPlayer1 (a relative
// $XDG_CONFIG_HOME taken from the working folder), else ~/.config/SelvioPlayer1; written plainly,
// so that two spellings of one folder (a slash at the end, a "..") give one text.
std::string folderPath();

// The settings file in it: <folder>/SelvioPlayer1.conf.
std::string filePathText();

}  // namespace selvio::settings
