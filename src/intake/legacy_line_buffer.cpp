/*
 * Collects one connection's bytes and hands out complete lines. searched_ remembers how far a
 * failed search got, so a later call after a small append scans only the new bytes.
 */
#include "intake/legacy_line_buffer.h"

namespace tamsel {

void LegacyLineBuffer::append(std::string_view bytes) { pending_.append(bytes); }

std::optional<std::string> LegacyLineBuffer::next_line() {
  const std::size_t line_feed = pending_.find('\n', searched_);
  if (line_feed == std::string::npos) {
    searched_ = pending_.size();
    return std::nullopt;
  }
  std::string line = pending_.substr(0, line_feed);
  // The line feed is taken off with the line and is not part of the returned text.
  pending_.erase(0, line_feed + 1);
  searched_ = 0;
  return line;
}

}  // namespace tamsel
