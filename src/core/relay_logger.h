#pragma once
// The relay log: "REL" and the line on the console, "logRelay.txt" in UTF-8
// in the working folder, and the same line in the mirror log directory when
// that existed when the logger was made.
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel {

inline constexpr const char* RELAY_LOG_FILE = "logRelay.txt";

class RelayLogger {
 public:
  // Writes into `folder`; settles the mirror file as the folder is now.
  RelayLogger(const std::filesystem::path& folder, std::ostream& console);

  // Writes one line everywhere (the console only when `do_print`); never throws.
  void log_message(const std::string& message, bool do_print = true);

  const std::optional<std::filesystem::path>& mirror_file() const { return mirror_file_; }

 private:
  std::mutex mutex_;
  std::ostream& console_;
  std::filesystem::path file_;
  std::optional<std::filesystem::path> mirror_file_;
};

}  // namespace tamsel
