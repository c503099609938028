#pragma once
// Bounded network calls for every client of this system. Asio's and Beast's
// blocking calls never time out, so each step of a call starts one
// asynchronous operation on the runner's private io_context and runs it until
// it ends or its deadline passes; a late operation is cancelled and drained.
// For its caller every step is still a blocking call, only a bounded one.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

namespace tamsel {

using NetClock = std::chrono::steady_clock;

// How long a step may take: its deadline, and the whole allowance for the
// failure text (several steps may share one deadline).
struct StepLimit {
  NetClock::time_point deadline;
  std::chrono::milliseconds allowance{};

  static StepLimit within(std::chrono::milliseconds allowance);
};

// How one step ended.
struct StepOutcome {
  enum class End { completed, timed_out, interrupted };
  End end = End::completed;
  // The operation's own result when it completed.
  boost::system::error_code error;

  bool succeeded() const { return end == End::completed && !error; }
};

enum class NetFailureKind {
  timed_out,    // the deadline passed first
  interrupted,  // DeadlineRunner::interrupt was called
  refused,      // the peer refused the connection
  declined,     // the peer answered a WebSocket upgrade with another HTTP status
  failed,       // anything else
};

// The one failure of this system's network calls; each client words it in
// its own terms.
class NetworkFailure : public std::runtime_error {
 public:
  NetworkFailure(NetFailureKind kind, const std::string& description, boost::system::error_code error = {})
      : std::runtime_error(description), kind_(kind), error_(error) {}
  NetFailureKind kind() const { return kind_; }
  const boost::system::error_code& error() const { return error_; }

  // A declined upgrade: the HTTP status the peer answered with.
  static NetworkFailure declined(const std::string& description, unsigned http_status) {
    NetworkFailure failure(NetFailureKind::declined, description);
    failure.http_status_ = http_status;
    return failure;
  }
  unsigned http_status() const { return http_status_; }

 private:
  NetFailureKind kind_;
  boost::system::error_code error_;
  unsigned http_status_ = 0;
};

// The failure of a step that did not succeed, worded the same for every
// client: "{step} timed out after {ms} ms", "{step} was stopped" or
// "{step} failed: {reason}".
NetworkFailure step_failure(const std::string& step, const StepOutcome& outcome, const StepLimit& limit);

class DeadlineRunner {
 public:
  DeadlineRunner() = default;
  DeadlineRunner(const DeadlineRunner&) = delete;
  DeadlineRunner& operator=(const DeadlineRunner&) = delete;

  // The context that the steps' sockets, streams and timers belong to.
  boost::asio::io_context& context() { return io_; }

  // Starts the operation with `start(handler)` and runs it until the handler
  // is called or `limit` passes; then `cancel()` must make the operation end,
  // which the runner waits for.
  template <class Start, class Cancel>
  StepOutcome run(const StepLimit& limit, Start&& start, Cancel&& cancel) {
    std::optional<boost::system::error_code> result;
    start([&result](const boost::system::error_code& error, auto&&...) { result = error; });
    return finish(result, limit.deadline, std::function<void()>(std::forward<Cancel>(cancel)));
  }

  // As run, throwing step_failure(step, ...) unless the step succeeded.
  template <class Start, class Cancel>
  void complete(const std::string& step, const StepLimit& limit, Start&& start, Cancel&& cancel) {
    const StepOutcome outcome = run(limit, std::forward<Start>(start), std::forward<Cancel>(cancel));
    if (!outcome.succeeded()) throw step_failure(step, outcome, limit);
  }

  // Any thread: the step in progress, or else the next one, is cancelled and
  // ends as interrupted; interrupted() stays true, so a client can refuse
  // later calls and still close politely. `on_context` runs on the runner's
  // thread instead of the cancellation, for a client that ends the step more
  // politely; it may call cancel_current().
  void interrupt(std::function<void()> on_context = {});
  bool interrupted() const { return interrupted_; }

  // On the runner's thread only: cancels the step in progress, if any.
  void cancel_current();

 private:
  StepOutcome finish(std::optional<boost::system::error_code>& result, NetClock::time_point deadline,
                     const std::function<void()>& cancel);

  boost::asio::io_context io_{1};
  const std::function<void()>* cancel_current_ = nullptr;
  std::atomic<bool> interrupted_{false};
};

}  // namespace tamsel
