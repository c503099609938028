#pragma once
// Clocks that stand still until the test moves them, read safely from any
// thread: a timed rule is tested by moving time past its limit, never by
// sleeping through it.
#include <atomic>
#include <chrono>

#include "core/clocks.h"

namespace tamsel::testing {

class ManualClocks {
 public:
  // Both clocks start at the real times of now.
  ManualClocks() : steady_start_(std::chrono::steady_clock::now()), wall_start_(std::chrono::system_clock::now()) {}
  ManualClocks(const ManualClocks&) = delete;
  ManualClocks& operator=(const ManualClocks&) = delete;

  // Reads this object, which must outlive their users.
  Clocks clocks() {
    return {[this] { return steady_start_ + elapsed(); }, [this] { return wall_now(); }};
  }
  std::chrono::system_clock::time_point wall_now() const {
    return wall_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed());
  }
  void advance(std::chrono::milliseconds by) { elapsed_ms_ += by.count(); }

 private:
  std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(elapsed_ms_.load()); }

  const std::chrono::steady_clock::time_point steady_start_;
  const std::chrono::system_clock::time_point wall_start_;
  std::atomic<long long> elapsed_ms_{0};
};

}  // namespace tamsel::testing
