#include "intake/stop_signals.h"

#include <atomic>
#include <csignal>

namespace tamsel {

namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void record_stop_request(int) { stop_requested = true; }

}  // namespace

void install_stop_signal_handlers() {
  // Both names exist on Windows too; there only SIGINT ever arrives.
  std::signal(SIGINT, record_stop_request);
  std::signal(SIGTERM, record_stop_request);
}

bool stop_signal_received() { return stop_requested; }

}  // namespace tamsel
