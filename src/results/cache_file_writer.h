#pragma once
// The one writer of the program's JSON files (the leaderboard and start-list
// caches, the settings file): 4 blanks of indentation, one member per line,
// keys in insertion order, [] and {} for empty containers, every character
// outside ASCII as a lower-case \u escape, doubles in shortest round-trip form,
// the platform's line ends and no line end after the last brace.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/atomic_file.h"
#include "core/json.h"

namespace tamsel {

#ifdef _WIN32
inline constexpr std::string_view kCacheFileLineEnd = "\r\n";
#else
inline constexpr std::string_view kCacheFileLineEnd = "\n";
#endif

// The exact bytes of the file that holds `value`.
std::string cache_file_bytes(const Json& value);

// Puts `bytes` at `path` so that a crash or a full disk never leaves a
// truncated file; false and `error` when it could not.
using CacheFileSaver = std::function<bool(const std::filesystem::path& path, std::string_view bytes, std::string& error)>;

// Writes `value` to `path` through `saver` (by default an atomic replacement).
bool save_cache_file(const std::filesystem::path& path, const Json& value, std::string& error,
                     const CacheFileSaver& saver = replace_file_atomically);

}  // namespace tamsel
