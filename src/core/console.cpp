#include "core/console.h"

#include <iostream>
#include <mutex>
#include <string>

#include "core/log_file.h"

namespace tamsel {

namespace {

// A console line may be a log line: a message cut to MAX_LOGGED_MESSAGE_BYTES
// with its timestamp, prefix and count of what was left out. A longer text
// (a board printed for every score, a huge value named in a line) is cut as
// a log message is, so that one value costs the console a bounded amount.
constexpr std::size_t MAX_CONSOLE_LINE_BYTES = MAX_LOGGED_MESSAGE_BYTES + 256;

std::mutex& console_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

void console_line(std::string_view text, std::ostream& out) {
  const std::string cut = text.size() > MAX_CONSOLE_LINE_BYTES ? logged_message(text) : std::string();
  const std::lock_guard lock(console_mutex());
  out << (cut.empty() ? text : std::string_view(cut)) << '\n';
  out.flush();
}

void console_line(std::string_view text) { console_line(text, std::cout); }

}  // namespace tamsel
