/*
 * Computes the waits between reconnection attempts. Each call to next doubles the first delay once
 * more, spreads the result by up to plus or minus jitter using the injected random source, and
 * caps it at the longest delay.
 */
#include "intake/socketio_reconnect_delay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace tamsel {

ReconnectDelay::ReconnectDelay(ReconnectPolicy policy, std::function<double()> random)
    : policy_(policy), random_(std::move(random)) {}

std::chrono::milliseconds ReconnectDelay::next() {
  // Doubling stops long after the cap is reached, before a double could overflow.
  constexpr int doublings = 40;
  const double nominal = static_cast<double>(policy_.first.count()) * std::ldexp(1.0, std::min(attempts_, doublings));
  if (attempts_ < doublings) ++attempts_;
  // With first 1000 ms on the third call (attempts 2), nominal is 4000; jitter 0.5 and random 0.75
  // give a spread of +1000, so 5000, which equals the cap.
  const double spread = nominal * policy_.jitter * (2.0 * random_() - 1.0);
  const double capped = std::min(nominal + spread, static_cast<double>(policy_.longest.count()));
  return std::chrono::milliseconds(static_cast<long long>(std::max(capped, 0.0)));
}

std::function<double()> uniform_random() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

}  // namespace tamsel
