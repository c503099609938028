#include "core/platform_descriptors.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/resource.h>
#endif

namespace tamsel {

#ifdef _WIN32

std::optional<std::size_t> descriptors_left() { return std::nullopt; }

#else

std::optional<std::size_t> descriptors_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // Listing the open descriptors takes one itself: none left when even that fails.
  DIR* open_descriptors = opendir("/proc/self/fd");
  if (open_descriptors == nullptr) return 0;
  std::size_t open = 0;
  while (const dirent* entry = readdir(open_descriptors)) {
    if (entry->d_name[0] != '.') ++open;
  }
  closedir(open_descriptors);
  // The listing counted its own descriptor, which is free again now.
  if (open > 0) --open;
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  return allowed > open ? allowed - open : 0;
}

#endif

}  // namespace tamsel
