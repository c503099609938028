#pragma once
// What both line logs share: the timestamp, the mirror log directory and the
// append of one line that opens, writes and closes the file every time.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The logs folder of the local Tomcat web-application tree that publishes the logs.
inline constexpr std::string_view MIRROR_LOG_DIRECTORY = "C:\\myProject\\tomcat\\webapps\\logs";

// A message longer than this is cut in every copy of its line, so that one
// huge input costs the logs a bounded amount.
inline constexpr std::size_t MAX_LOGGED_MESSAGE_BYTES = std::size_t{64} << 10;

// `message` as it is logged: unchanged up to MAX_LOGGED_MESSAGE_BYTES; a longer
// one keeps its first bytes (whole UTF-8 characters) and ends in
// " ... [<n> bytes left out]".
std::string logged_message(std::string_view message);

// The local time now as "%Y%m%d_%H%M%S".
std::string log_timestamp();

// The mirror file for `file_name`: set when the mirror log directory exists
// now. On Windows the directory's name is a whole path; elsewhere it names a
// folder of that very name in `working_folder`.
std::optional<std::filesystem::path> settle_mirror_file(const std::filesystem::path& working_folder,
                                                        std::string_view file_name);

// Appends `line` and a line end to `path`, every line feed written as the
// platform's line end. False, with `error` set, when the file cannot be
// opened or written.
bool append_log_line(const std::filesystem::path& path, std::string_view line, std::string& error);

}  // namespace tamsel
