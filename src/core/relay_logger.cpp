/*
 * Writes each relay line, with a timestamp, to the console, to the relay log in the working folder
 * and to the optional mirror file, all under one mutex.
 */
#include "core/relay_logger.h"

#include "core/console.h"
#include "core/log_file.h"

namespace tamsel {

RelayLogger::RelayLogger(const std::filesystem::path& folder, std::ostream& console)
    : console_(console), file_(folder / RELAY_LOG_FILE), mirror_file_(settle_mirror_file(folder, RELAY_LOG_FILE)) {}

void RelayLogger::log_message(const std::string& message, bool do_print) {
  try {
    // The lock keeps lines from concurrent callers whole and in the same order in every
    // destination.
    const std::lock_guard lock(mutex_);
    const std::string line = log_timestamp() + ": " + logged_message(message);
    if (do_print) console_line("REL" + line, console_);

    std::string error;
    // A failed write is only reported on the console, and the mirror file is still tried.
    if (!append_log_line(file_, line, error)) {
      console_line("Relay log write failed: " + error, console_);
    }
    if (mirror_file_ && !append_log_line(*mirror_file_, line, error)) {
      console_line("Tomcat log write failed: " + error, console_);
    }
  } catch (...) {
    // A log line must never take its caller down.
  }
}

}  // namespace tamsel
