// Steps that end in time, too late, interrupted or refused, on real sockets
// and timers of the runner's own context.
#include "net/deadline_runner.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <thread>

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A timer that expires after `delay`, as one step; cancelled when the step is given up.
StepOutcome wait_on_timer(DeadlineRunner& runner, std::chrono::milliseconds delay, std::chrono::milliseconds allowance,
                          int* cancels = nullptr) {
  // The timer belongs to the runner's own context, so only the runner's run drives it.
  asio::steady_timer timer(runner.context(), delay);
  // The start lambda receives the completion handler done; the last lambda is the cancel action,
  // run only when the step is given up.
  return runner.run(StepLimit::within(allowance), [&](auto done) { timer.async_wait(done); },
                    [&] {
                      if (cancels != nullptr) ++*cancels;
                      timer.cancel();
                    });
}

TEST(DeadlineRunner, AStepInTimeCompletesAndALateOneIsCancelledAndDrained) {
  DeadlineRunner runner;
  int cancels = 0;
  // A step that finishes within its allowance never calls its cancel action.
  EXPECT_TRUE(wait_on_timer(runner, 1ms, EVENT_WAIT_LIMIT, &cancels).succeeded());
  EXPECT_EQ(cancels, 0);

  // An hour-long wait with a 50 ms allowance times out, and its cancel action runs exactly once.
  const StepOutcome late = wait_on_timer(runner, 1h, 50ms, &cancels);
  EXPECT_EQ(late.end, StepOutcome::End::timed_out);
  EXPECT_EQ(cancels, 1);
  // The cancelled wait was drained: the context is ready for the next step.
  EXPECT_TRUE(wait_on_timer(runner, 1ms, EVENT_WAIT_LIMIT).succeeded());
}

TEST(DeadlineRunner, AnInterruptFromAnotherThreadEndsTheStepInProgress) {
  DeadlineRunner runner;
  // The step runs on another thread while this thread sends the interrupts.
  auto step = std::async(std::launch::async, [&] { return wait_on_timer(runner, 1h, 1h); });
  while (step.wait_for(10ms) != std::future_status::ready) runner.interrupt();
  EXPECT_EQ(step.get().end, StepOutcome::End::interrupted);
  // The runner keeps reporting the interrupt after the step has ended.
  EXPECT_TRUE(runner.interrupted());
}

TEST(DeadlineRunner, AnInterruptCanEndTheStepItsOwnWay) {
  DeadlineRunner runner;
  asio::steady_timer timer(runner.context(), 1h);
  bool ended_politely = false;
  // The interrupt is given its own action, which is registered before the step starts and ends the
  // step by cancelling it; the outcome is still interrupted.
  runner.interrupt([&] {
    ended_politely = true;
    runner.cancel_current();
  });
  const StepOutcome outcome =
      runner.run(StepLimit::within(1h), [&](auto done) { timer.async_wait(done); }, [&] { timer.cancel(); });
  EXPECT_TRUE(ended_politely);
  EXPECT_EQ(outcome.end, StepOutcome::End::interrupted);
}

TEST(DeadlineRunner, ARefusedConnectionIsTold) {
  asio::io_context io;
  // Binding to port 0 takes a free port, and closing the acceptor leaves nothing listening there,
  // so the connect is refused.
  tcp::acceptor closed(io, {asio::ip::make_address("127.0.0.1"), 0});
  const tcp::endpoint nobody = closed.local_endpoint();
  closed.close();

  DeadlineRunner runner;
  tcp::socket socket(runner.context());
  const StepLimit limit = StepLimit::within(EVENT_WAIT_LIMIT);
  try {
    // complete throws a NetworkFailure named after its description instead of returning the
    // outcome.
    runner.complete("connect to 127.0.0.1", limit, [&](auto done) { socket.async_connect(nobody, done); },
                    [&] { socket.cancel(); });
    FAIL() << "connected";
  } catch (const NetworkFailure& failure) {
    EXPECT_EQ(failure.kind(), NetFailureKind::refused);
    EXPECT_EQ(std::string(failure.what()), "connect to 127.0.0.1 failed: " + failure.error().message());
  }
}

struct FailureCase {
  StepOutcome outcome;
  NetFailureKind kind;
  const char* text;
};

TEST(StepFailure, IsWordedTheSameForEveryClient) {
  // The allowance of 1500 ms is the figure the timeout text quotes.
  const StepLimit limit{NetClock::now(), 1500ms};
  // A refused connection keeps its own kind, while any other error code is reported as failed;
  // each text begins with the step's name.
  const FailureCase cases[] = {
      {{StepOutcome::End::timed_out, {}}, NetFailureKind::timed_out, "Hello timed out after 1500 ms"},
      {{StepOutcome::End::interrupted, {}}, NetFailureKind::interrupted, "Hello was stopped"},
      {{StepOutcome::End::completed, asio::error::connection_refused},
       NetFailureKind::refused,
       "Hello failed: Connection refused"},
      {{StepOutcome::End::completed, asio::error::connection_reset},
       NetFailureKind::failed,
       "Hello failed: Connection reset by peer"},
  };
  for (const FailureCase& c : cases) {
    const NetworkFailure failure = step_failure("Hello", c.outcome, limit);
    EXPECT_EQ(failure.kind(), c.kind) << c.text;
    EXPECT_EQ(std::string(failure.what()), c.text);
  }
}

}  // namespace
}  // namespace tamsel
