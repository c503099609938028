#pragma once
// The waits between reconnection attempts, as common Socket.IO clients make
// them: the first delay, doubled after each failed attempt, spread by a
// random factor, and never longer than the longest delay.
#include <chrono>
#include <functional>

namespace tamsel {

struct ReconnectPolicy {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{5000};
  // Each delay lies within +-jitter of its nominal value, before the cap.
  double jitter = 0.5;
};

class ReconnectDelay {
 public:
  // `random` returns a number in [0, 1); it decides the spread of each delay.
  ReconnectDelay(ReconnectPolicy policy, std::function<double()> random);

  // The wait before the next attempt; each call counts as one more attempt.
  std::chrono::milliseconds next();
  // After a connection: the next wait is the first again.
  void reset() { attempts_ = 0; }

 private:
  ReconnectPolicy policy_;
  std::function<double()> random_;
  int attempts_ = 0;
};

// A source of uniform numbers in [0, 1) for the spread.
std::function<double()> uniform_random();

}  // namespace tamsel
