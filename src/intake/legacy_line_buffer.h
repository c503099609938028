#pragma once
// The bytes of one legacy connection that wait for their line feed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

class LegacyLineBuffer {
 public:
  explicit LegacyLineBuffer(std::size_t max_pending_bytes) : max_pending_bytes_(max_pending_bytes) {}

  void append(std::string_view bytes);

  // Everything before the first line feed, taken off with the line feed; none
  // while no line feed has arrived.
  std::optional<std::string> next_line();

  // Everything received and not yet taken off, finished lines and the tail.
  std::string_view unread() const { return pending_; }

  // The bytes still waiting for a line feed are more than the limit allows.
  bool over_limit() const { return pending_.size() > max_pending_bytes_; }

 private:
  std::size_t max_pending_bytes_;
  std::string pending_;
  std::size_t searched_ = 0;  // bytes of pending_ known to hold no line feed
};

}  // namespace tamsel
