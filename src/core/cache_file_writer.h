#pragma once
// The one writer of the program's JSON files (the leaderboard and start-list
// caches, the settings file): 4 blanks of indentation, one member per line,
// keys in insertion order, [] and {} for empty containers, every character
// outside ASCII as a lower-case \u escape, doubles in shortest round-trip form,
// the platform's line ends and no line end after the last brace.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tamsel {

#ifdef _WIN32
inline constexpr std::string_view kCacheFileLineEnd = "\r\n";
#else
inline constexpr std::string_view kCacheFileLineEnd = "\n";
#endif

// The exact bytes of the file that holds `value`.
std::string cache_file_bytes(const Json& value);

// Replaces the file at `path` with `value` so that a crash, a kill or a full
// disk leaves the old complete file or the new one; false and `error` when the
// new one could not be written.
bool save_cache_file(const std::filesystem::path& path, const Json& value, std::string& error);

}  // namespace tamsel
