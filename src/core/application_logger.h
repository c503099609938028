#pragma once
// The application log: console, "announcerLog.txt" in the working folder in
// the system's default text encoding, and a "Pre:" copy in the mirror log
// directory when that existed when the logger was made.
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel {

inline constexpr const char* APPLICATION_LOG_FILE = "announcerLog.txt";

class ApplicationLogger {
 public:
  // Writes into `folder`; settles the mirror file as the folder is now.
  ApplicationLogger(const std::filesystem::path& folder, std::ostream& console);

  // Writes one line everywhere; never throws.
  void log_message(const std::string& message);

  const std::optional<std::filesystem::path>& mirror_file() const { return mirror_file_; }

 private:
  std::mutex mutex_;
  std::ostream& console_;
  std::filesystem::path file_;
  std::optional<std::filesystem::path> mirror_file_;
};

// The program's application logger: on standard output, writing into the
// current directory, with the mirror file settled at its first use. Start-up
// hands it down in the program context; the free `log_message` writes
// through it.
ApplicationLogger& application_logger();

// Writes one line through the program's application logger.
void log_message(const std::string& message);

}  // namespace tamsel
