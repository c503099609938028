#pragma once
// Clock times as the console shows them, read in UTC, at one fixed moment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "app/peer_status.h"

namespace tamsel::testing {

// 2026-12-16 14:03:27 UTC.
inline const WallTime kAt = WallTime(std::chrono::seconds(1797429807));

class UtcClock : public ::testing::Test {
 protected:
  UtcClock() {
#ifdef _WIN32
    _putenv_s("TZ", "UTC");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
  }
};

}  // namespace tamsel::testing
