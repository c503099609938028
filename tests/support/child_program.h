#pragma once
// A program of this project run by a test as a child process in the working
// directory, its console going into a file there. It is stopped by its own
// PID only; one still running when the test ends is killed and reaped. On
// Windows the child is a process group of its own, so that a stop signal
// reaches it alone (as Ctrl+Break, which console programs take as Ctrl+C).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/event_wait.h"

namespace tamsel::testing {

// One change to the environment the child inherits: a value sets the
// variable, no value removes it.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

class ChildProgram {
 public:
  // Starts `program` with `arguments`; stdout and stderr go to `console_file`.
  ChildProgram(const std::string& program, const std::vector<EnvironmentChange>& changes,
               const std::string& console_file, const std::vector<std::string>& arguments = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool spawned() const { return pid_ > 0; }
  void send_signal(int signal_number) const;

  // True while the child has not ended.
  bool running();

  // The exit status once the child has ended within `limit`; -1 when a
  // signal ended it; nothing when it still runs.
  std::optional<int> exit_status_within(std::chrono::milliseconds limit = EVENT_WAIT_LIMIT);

 private:
  void reap(bool wait);

  pid_t pid_ = 0;
  std::optional<int> exit_status_;
#ifdef _WIN32
  void* process_ = nullptr;  // the child's process handle
#endif
};

}  // namespace tamsel::testing
