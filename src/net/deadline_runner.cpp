/*
 * Turns one asynchronous operation into a blocking step with a deadline. finish runs the private
 * io_context until the handler stores a result or the deadline passes, then cancels a late
 * operation and drains it. interrupt posts its work onto that context, and reaches the step in
 * progress through cancel_current_. finish sets cancel_current_ only while a step runs.
 * step_failure words each outcome the same way for every client.
 */
#include "net/deadline_runner.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include "core/json.h"
#include "core/render.h"

namespace tamsel {

StepLimit StepLimit::within(std::chrono::milliseconds allowance) { return {NetClock::now() + allowance, allowance}; }

// Only a completed step with connection_refused becomes refused. Every other error becomes failed,
// and its code is kept.
NetworkFailure step_failure(const std::string& step, const StepOutcome& outcome, const StepLimit& limit) {
  switch (outcome.end) {
    case StepOutcome::End::timed_out:
      return NetworkFailure(NetFailureKind::timed_out,
                            step + " timed out after " + text_form(Json(limit.allowance.count())) + " ms");
    case StepOutcome::End::interrupted:
      return NetworkFailure(NetFailureKind::interrupted, step + " was stopped");
    case StepOutcome::End::completed:
      break;
  }
  const NetFailureKind kind =
      outcome.error == boost::asio::error::connection_refused ? NetFailureKind::refused : NetFailureKind::failed;
  return NetworkFailure(kind, step + " failed: " + outcome.error.message(), outcome.error);
}

void DeadlineRunner::interrupt(std::function<void()> on_context) {
  interrupted_ = true;
  boost::asio::post(io_, [this, action = std::move(on_context)] {
    if (action) {
      action();
    } else {
      cancel_current();
    }
  });
}

void DeadlineRunner::cancel_current() {
  if (cancel_current_ != nullptr) (*cancel_current_)();
}

StepOutcome DeadlineRunner::finish(std::optional<boost::system::error_code>& result, NetClock::time_point deadline,
                                   const std::function<void()>& cancel) {
  cancel_current_ = &cancel;
  io_.restart();
  // Stops once a result is stored, the deadline passes, or the context has no work left.
  while (!result && NetClock::now() < deadline && io_.run_one_until(deadline) > 0) {
  }
  const bool in_time = result.has_value();
  if (!in_time) {
    // A late operation is cancelled, then run to its end. Otherwise its handler could later write
    // to a result that no longer exists.
    cancel();
    io_.restart();
    io_.run();
  }
  cancel_current_ = nullptr;
  // An operation aborted after an interrupt counts as interrupted, not as its own error.
  if (interrupted_ && (!in_time || *result == boost::asio::error::operation_aborted)) {
    return {StepOutcome::End::interrupted, {}};
  }
  if (!in_time) return {StepOutcome::End::timed_out, {}};
  return {StepOutcome::End::completed, *result};
}

}  // namespace tamsel
