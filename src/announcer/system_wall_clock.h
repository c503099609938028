#pragma once
#include "announcer/announcer_ports.h"

namespace tamsel {

// Seconds since the epoch from the system clock.
class SystemWallClock final : public WallClock {
 public:
  double now_seconds() const override;
};

}  // namespace tamsel
