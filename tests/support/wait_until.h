#pragma once
#include <chrono>
#include <functional>

namespace tamsel::testing {

// Polls `condition` until it holds (true) or `limit` has passed (false).
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace tamsel::testing
