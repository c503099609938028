/*
 * Holds one replaceable observer behind a mutex. `report` reads the state and calls the observer
 * under that same lock.
 */
#include "intake/legacy_relay_state.h"

#include <utility>

namespace tamsel {

void RelayStateReports::observe(Observer observer) {
  const std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void RelayStateReports::report(const std::function<RelayListenState()>& read_state) {
  const std::lock_guard lock(mutex_);
  if (observer_) observer_(read_state());
}

}  // namespace tamsel
