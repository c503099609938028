/*
 * Reads the system clock as seconds since its epoch, keeping fractions of a second.
 */
#include "announcer/system_wall_clock.h"

#include <chrono>

namespace tamsel {

double SystemWallClock::now_seconds() const {
  const std::chrono::duration<double> since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return since_epoch.count();
}

}  // namespace tamsel
