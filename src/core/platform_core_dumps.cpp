/*
 * On Linux prctl's dumpable flag decides, and a refusal reports strerror of errno; on Windows it
 * always succeeds.
 */
#include "core/platform_core_dumps.h"

#ifndef _WIN32
#include <sys/prctl.h>

#include <cerrno>
#include <cstring>
#endif

namespace tamsel {

#ifdef _WIN32

bool allow_core_dumps(bool /*allowed*/, std::string& /*error*/) { return true; }

#else

bool allow_core_dumps(bool allowed, std::string& error) {
  if (prctl(PR_SET_DUMPABLE, allowed ? 1 : 0, 0, 0, 0) == 0) return true;
  error = std::strerror(errno);
  return false;
}

#endif

}  // namespace tamsel
