/*
 * Polls a condition every 5 ms; it is always checked at least once, and once more after the
 * deadline has passed.
 */
#include "support/event_wait.h"

#include <thread>

namespace tamsel::testing {

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + EVENT_WAIT_LIMIT;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tamsel::testing
