#pragma once
#include <string>

#include "announcer/announcer_ports.h"
#include "app/event_settings.h"

namespace tamsel {

// The running lake, read under the settings lock.
class RunningLake final : public LakeSetting {
 public:
  explicit RunningLake(const RunningSettings& settings) : settings_(settings) {}
  std::string lake_target() const override { return settings_.lake_target(); }

 private:
  const RunningSettings& settings_;
};

}  // namespace tamsel
