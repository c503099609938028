#pragma once
// Paths as text. A path's own string() is the ANSI code page on Windows, which
// cannot hold every name (a user folder "C:\Users\Zoë" on a Greek system); the
// program's texts are UTF-8, so paths cross into and out of text only here.
#include <filesystem>
#include <string>
#include <string_view>

namespace tamsel {

// The path as UTF-8 text, for messages, log lines and settings.
std::string path_text(const std::filesystem::path& path);

// The path that UTF-8 `text` names (a file name from a settings file, an entry
// field or a file dialog).
std::filesystem::path path_from_text(std::string_view text);

}  // namespace tamsel
