#pragma once
// What both line logs share: the timestamp, the mirror log directory and the
// append of one line that opens, writes and closes the file every time.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The logs folder of the local Tomcat web-application tree that publishes the logs.
inline constexpr std::string_view MIRROR_LOG_DIRECTORY = "C:\\myProject\\tomcat\\webapps\\logs";

// The local time now as "%Y%m%d_%H%M%S".
std::string log_timestamp();

// The mirror file for `file_name`: set when the mirror log directory exists now.
std::optional<std::filesystem::path> settle_mirror_file(std::string_view file_name);

// Appends `line` and a line end to `path`, every line feed written as the
// platform's line end. False, with `error` set, when the file cannot be
// opened or written.
bool append_log_line(const std::filesystem::path& path, std::string_view line, std::string& error);

}  // namespace tamsel
