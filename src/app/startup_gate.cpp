/*
 * A one-way gate: wait() blocks until open() sets the flag under the mutex.
 */
#include "app/startup_gate.h"

namespace tamsel {

void StartupGate::wait() const {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [this] { return open_; });
}

void StartupGate::open() {
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

}  // namespace tamsel
