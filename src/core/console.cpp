#include "core/console.h"

#include <iostream>
#include <mutex>

namespace tamsel {

namespace {
std::mutex& console_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

void console_line(std::string_view text, std::ostream& out) {
  const std::lock_guard lock(console_mutex());
  out << text << '\n';
  out.flush();
}

void console_line(std::string_view text) { console_line(text, std::cout); }

}  // namespace tamsel
