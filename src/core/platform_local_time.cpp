/*
 * Breaks a time_t into local calendar fields using each platform's thread-safe call.
 */
#include "core/platform_local_time.h"

namespace tamsel {

std::tm local_time(std::time_t when) {
  std::tm broken_down{};
#ifdef _WIN32
  localtime_s(&broken_down, &when);
#else
  localtime_r(&when, &broken_down);
#endif
  return broken_down;
}

}  // namespace tamsel
