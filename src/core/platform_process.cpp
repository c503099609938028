/*
 * Gives the current process ID and checks whether another ID is alive, using OpenProcess on
 * Windows and a signal-0 kill elsewhere.
 */
#include "core/platform_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace tamsel {

#ifdef _WIN32

unsigned long current_process_id() { return static_cast<unsigned long>(GetCurrentProcessId()); }

bool process_is_running(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process that exists but refuses the query still counts as running; any other failure, such
  // as an unknown ID, means not running.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exit_code = 0;
  const bool running = GetExitCodeProcess(process, &exit_code) != 0 && exit_code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

#else

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

bool process_is_running(unsigned long pid) {
  const auto id = static_cast<pid_t>(pid);
  // Never 0 or negative: kill() would then address whole process groups.
  if (id <= 0 || static_cast<unsigned long>(id) != pid) return false;
  // Signal 0 only tests whether a signal could be delivered; EPERM means the process exists but
  // belongs to another user.
  return kill(id, 0) == 0 || errno == EPERM;
}

#endif

}  // namespace tamsel
