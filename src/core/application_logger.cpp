/*
 * Writes each message, first cut by logged_message, with one timestamp to the console, the log
 * file and, when settled, the mirror file. All three writes happen under one lock, so lines from
 * different threads never interleave.
 */
#include "core/application_logger.h"

#include <iostream>

#include "core/console.h"
#include "core/log_file.h"
#include "core/platform_encoding.h"

namespace tamsel {

ApplicationLogger::ApplicationLogger(const std::filesystem::path& folder, std::ostream& console)
    : console_(console),
      file_(folder / APPLICATION_LOG_FILE),
      mirror_file_(settle_mirror_file(folder, APPLICATION_LOG_FILE)) {}

void ApplicationLogger::log_message(const std::string& full_message) {
  try {
    const std::string message = logged_message(full_message);
    const std::lock_guard lock(mutex_);
    const std::string timestamp = log_timestamp();
    const std::string line = timestamp + ": " + message;
    console_line(line, console_);

    std::string encoded;
    std::string error;
    // An encoding or write failure is reported on the console, and the mirror copy is still tried
    // afterwards.
    if (!to_default_encoding(line, encoded, error) || !append_log_line(file_, encoded, error)) {
      console_line(std::string("Log write failed: ") + error, console_);
    }
    if (mirror_file_ && !append_log_line(*mirror_file_, timestamp + ": Pre:" + message, error)) {
      console_line("Tomcat log write failed: " + error, console_);
    }
  } catch (...) {
    // A log line must never take its caller down.
  }
}

ApplicationLogger& application_logger() {
  // With an empty folder path, the file path is the bare file name, resolved against the current
  // directory.
  static ApplicationLogger logger(std::filesystem::path(), std::cout);
  return logger;
}

void log_message(const std::string& message) { application_logger().log_message(message); }

}  // namespace tamsel
