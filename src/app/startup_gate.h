#pragma once
// Holds back what arrives while the program starts: a relay line that comes
// before the stores and the window exist waits here, its connection open,
// until start-up has finished.
#include <condition_variable>
#include <mutex>

namespace tamsel {

class StartupGate {
 public:
  // Blocks the calling thread until open() has been called.
  void wait() const;
  void open();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace tamsel
