#pragma once
// The clocks that timed rules read (cool-downs, age limits), handed to their
// owners so that a test can move time itself instead of waiting it out.
#include <chrono>
#include <functional>

namespace tamsel {

struct Clocks {
  // For durations.
  std::function<std::chrono::steady_clock::time_point()> steady_now = std::chrono::steady_clock::now;
  // For the times shown.
  std::function<std::chrono::system_clock::time_point()> wall_now = std::chrono::system_clock::now;
};

}  // namespace tamsel
