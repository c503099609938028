#pragma once
// How long a test waits for what it expects before it calls it missing. One
// bound for every wait of the suite: generous, so a loaded machine running
// the sanitizers never fails a good run, and still a bound, so a missing
// event fails the test instead of hanging it. No test bets on how soon
// something happens: it waits for the event itself or moves a clock of its own.
#include <chrono>
#include <functional>

namespace tamsel::testing {

inline constexpr std::chrono::seconds EVENT_WAIT_LIMIT{60};

// The same bound in milliseconds, for the Qt waits that count in int.
inline constexpr int EVENT_WAIT_LIMIT_MS = static_cast<int>(std::chrono::milliseconds(EVENT_WAIT_LIMIT).count());

// Polls `condition` until it holds (true) or EVENT_WAIT_LIMIT has passed (false).
bool eventually(const std::function<bool()>& condition);

}  // namespace tamsel::testing
