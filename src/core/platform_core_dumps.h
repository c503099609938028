#pragma once
// Whether a crash may leave a core file: one would hold the secrets the
// process keeps in memory (the OBS password, the speech service's key).
#include <string>

namespace tamsel {

// Lets the system write a core file of this process on a crash, or not. On
// Linux the process is marked dumpable or not (which also decides whether
// another process of the same user may attach a debugger to it); on Windows
// the crash reports are the system's business and nothing changes. False,
// with `error` set, when the platform refuses.
bool allow_core_dumps(bool allowed, std::string& error);

}  // namespace tamsel
