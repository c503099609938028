#pragma once
// Announcement files: one MP3 per spoken text in the system temporary
// directory, kept until the next announcement has been played.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel {

inline constexpr const char* ANNOUNCEMENT_FILE_PREFIX = "tamsel_announcement_";
inline constexpr const char* ANNOUNCEMENT_FILE_SUFFIX = ".mp3";

// `directory` / prefix + 32 hex digits of a fresh UUID + ".mp3".
std::filesystem::path new_announcement_path(const std::filesystem::path& directory);

// The file of the announcement handled last, shared by every speaking thread.
class PreviousFile {
 public:
  using LogLine = std::function<void(const std::string&)>;

  explicit PreviousFile(LogLine log) : log_(std::move(log)) {}

  // Deletes the previous announcement's file if it is still there (a failed
  // deletion is logged and leaves it), then remembers `played` in its place;
  // all under one lock, so no file is deleted twice and no path is lost.
  void rotate(const std::filesystem::path& played);

 private:
  LogLine log_;
  std::mutex mutex_;
  std::optional<std::filesystem::path> previous_file_;
};

}  // namespace tamsel
