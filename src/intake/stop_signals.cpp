#include "intake/stop_signals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamsel {

namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef _WIN32
// Ctrl+C, Ctrl+Break, the console window's close button, log-off and
// shut-down. Windows ends the process once this returns from a close, log-off
// or shut-down (and after a few seconds in any case), so the handler waits
// there for whoever polls the request to end the program.
BOOL WINAPI record_console_stop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop_requested = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop_requested = true;
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}
#else
extern "C" void record_stop_request(int) { stop_requested = true; }
#endif

}  // namespace

void install_stop_signal_handlers() {
#ifdef _WIN32
  SetConsoleCtrlHandler(record_console_stop, TRUE);
#else
  std::signal(SIGINT, record_stop_request);
  std::signal(SIGTERM, record_stop_request);
#endif
}

bool stop_signal_received() { return stop_requested; }

}  // namespace tamsel
