#pragma once
// The application log: console, "announcerLog.txt" in the system's default
// text encoding, and a "Pre:" copy in the mirror log directory when that
// existed when the logger was made.
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel {

inline constexpr const char* APPLICATION_LOG_FILE = "announcerLog.txt";

class ApplicationLogger {
 public:
  // Settles the mirror file from the working directory as it is now.
  explicit ApplicationLogger(std::ostream& console);

  // Writes one line everywhere; never throws.
  void log_message(const std::string& message);

  const std::optional<std::filesystem::path>& mirror_file() const { return mirror_file_; }

 private:
  std::mutex mutex_;
  std::ostream& console_;
  std::optional<std::filesystem::path> mirror_file_;
};

// The program's application logger on standard output, made on first use.
ApplicationLogger& application_logger();

// Writes one line through the program's application logger.
void log_message(const std::string& message);

}  // namespace tamsel
