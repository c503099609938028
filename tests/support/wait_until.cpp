/*
 * Polls the condition every 5 ms on the steady clock, testing it before the deadline, so even a
 * zero limit checks it once.
 */
#include "support/wait_until.h"

#include <thread>

namespace tamsel::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tamsel::testing
