#pragma once
// Texts recorded from any thread, with bounded waits for what a test expects:
// a wait that is never met returns and the test fails instead of hanging.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/event_wait.h"

namespace tamsel::testing {

class WaitableTexts {
 public:
  using Texts = std::vector<std::string>;

  void add(const std::string& text) {
    {
      const std::lock_guard lock(mutex_);
      texts_.push_back(text);
    }
    changed_.notify_all();
  }
  Texts all() const {
    const std::lock_guard lock(mutex_);
    return texts_;
  }
  // False when `condition` has not held within EVENT_WAIT_LIMIT.
  bool wait_until(const std::function<bool(const Texts&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return condition(texts_); });
  }
  // Until `text` has been added `times` times.
  bool wait_for(const std::string& text, std::size_t times = 1) {
    return wait_until([&](const Texts& texts) { return std::cmp_greater_equal(std::ranges::count(texts, text), times); });
  }
  // Until `count` texts have been added; then all of them.
  Texts wait_for_count(std::size_t count) {
    wait_until([&](const Texts& texts) { return texts.size() >= count; });
    return all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Texts texts_;
};

}  // namespace tamsel::testing
