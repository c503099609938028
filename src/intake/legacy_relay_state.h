#pragma once
// What the relay is doing, for an operator's overview, and the one observer
// told each change.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace tamsel {

struct RelayListenState {
  bool listening = false;
  std::size_t connections = 0;
  // Why it does not listen: the failure, or that it was stopped.
  std::string reason;
};

class RelayStateReports {
 public:
  using Observer = std::function<void(const RelayListenState&)>;

  // Replaces the observer; the relay reports its state to it right after.
  void observe(Observer observer);

  // Tells the observer, if any, the state that `read_state` finds. Reading
  // and telling happen under one lock, so that the observer hears the states
  // in the order they happened, whichever threads report them.
  void report(const std::function<RelayListenState()>& read_state);

 private:
  std::mutex mutex_;
  Observer observer_;
};

}  // namespace tamsel
