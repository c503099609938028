#pragma once
// Every thread of the program starts here: under its name (as debuggers,
// process lists and the log lines show it) and with a catch-all at its top,
// so that a failure nothing else caught costs its own thread one log line
// instead of ending the whole program.
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "core/platform_thread_name.h"

namespace tamsel {

using ThreadFailureLog = std::function<void(const std::string&)>;

// Logs, through `log` (empty: the application log), that the thread `name`
// ended on `failure`; never throws.
void log_thread_failure(const std::string& name, const std::exception_ptr& failure,
                        const ThreadFailureLog& log) noexcept;

// A new thread named `name` that runs `body` (any callable, also one that
// can only be moved). Whatever `body` lets out is logged through `log` in one
// line naming the thread. Throws std::system_error, like std::thread, when no
// thread can be started.
template <class Body>
std::thread start_named_thread(std::string name, ThreadFailureLog log, Body body) {
  return std::thread([name = std::move(name), log = std::move(log), body = std::move(body)]() mutable {
    set_current_thread_name(name.c_str());
    try {
      body();
    } catch (...) {
      log_thread_failure(name, std::current_exception(), log);
    }
  });
}

// The same, logging to the application log.
template <class Body>
std::thread start_named_thread(std::string name, Body body) {
  return start_named_thread(std::move(name), ThreadFailureLog{}, std::move(body));
}

}  // namespace tamsel
