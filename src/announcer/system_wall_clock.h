#pragma once
#include <chrono>

#include "announcer/announcer_ports.h"

namespace tamsel {

// Seconds since the epoch from the system clock.
class SystemWallClock final : public WallClock {
 public:
  double now_seconds() const override {
    const std::chrono::duration<double> since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return since_epoch.count();
  }
};

}  // namespace tamsel
