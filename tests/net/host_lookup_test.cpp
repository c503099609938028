// Look-ups through a resolver that the test controls: one that never answers
// must cost no more than the limit, and an interrupt ends the wait.
#include "net/host_lookup.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT;
namespace asio = boost::asio;
using namespace std::chrono_literals;

// A resolver that blocks every caller until released, as a resolver that
// never answers does; released when the test ends. Its state is shared with
// the detached look-up threads, which may still be waking up after the test.
class BlockingResolver {
 public:
  ~BlockingResolver() { release(); }

  HostResolver resolver() {
    return [state = state_](const std::string&, const std::string&) {
      std::unique_lock lock(state->mutex);
      ++state->entered;
      state->released.wait(lock, [&state] { return state->free; });
      ++state->answered;
      return Endpoints{};
    };
  }
  int entered() {
    const std::lock_guard lock(state_->mutex);
    return state_->entered;
  }
  int answered() {
    const std::lock_guard lock(state_->mutex);
    return state_->answered;
  }
  void release() {
    const std::lock_guard lock(state_->mutex);
    state_->free = true;
    state_->released.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    int entered = 0;
    int answered = 0;
    bool free = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const NetworkFailure& failure) {
    return failure.what();
  }
  return "";
}

TEST(HostLookup, AResolverThatNeverAnswersCostsTheLimit) {
  BlockingResolver blocking;
  DeadlineRunner runner;
  const std::string failure =
      failure_of([&] { look_up_host(runner, "scores.lake", "5443", StepLimit::within(200ms), blocking.resolver()); });
  EXPECT_EQ(failure, "look-up of scores.lake timed out after 200 ms");
  // The call came back while the resolver, which it did ask, was still stuck.
  EXPECT_EQ(blocking.answered(), 0);
  EXPECT_TRUE(testing::eventually([&] { return blocking.entered() != 0; }));
}

TEST(HostLookup, AnInterruptEndsTheWait) {
  BlockingResolver blocking;
  DeadlineRunner runner;
  auto lookup = std::async(std::launch::async, [&] {
    return failure_of([&] { look_up_host(runner, "scores.lake", "5443", StepLimit::within(1h), blocking.resolver()); });
  });
  while (lookup.wait_for(10ms) != std::future_status::ready) runner.interrupt();
  EXPECT_EQ(lookup.get(), "look-up of scores.lake was stopped");
  EXPECT_EQ(blocking.answered(), 0);
}

TEST(HostLookup, AnswersAndFailuresOfTheResolver) {
  DeadlineRunner runner;
  const asio::ip::tcp::endpoint lake(asio::ip::make_address("127.0.0.1"), 5443);
  int calls = 0;
  const HostResolver answering = [&](const std::string& host, const std::string& service) {
    ++calls;
    EXPECT_EQ(host, "scores.lake");
    EXPECT_EQ(service, "5443");
    return Endpoints{lake};
  };
  EXPECT_EQ(look_up_host(runner, "scores.lake", "5443", StepLimit::within(EVENT_WAIT_LIMIT), answering),
            Endpoints{lake});

  // An address is its own answer; the resolver is not asked.
  const Endpoints v6 = look_up_host(runner, "::1", "4455", StepLimit::within(EVENT_WAIT_LIMIT), answering);
  EXPECT_EQ(v6, Endpoints{asio::ip::tcp::endpoint(asio::ip::make_address("::1"), 4455)});
  EXPECT_EQ(calls, 1);

  const HostResolver unknown = [](const std::string&, const std::string&) -> Endpoints {
    throw boost::system::system_error(asio::error::host_not_found);
  };
  const HostResolver empty = [](const std::string&, const std::string&) { return Endpoints{}; };
  const std::string not_found = "look-up of scores.lake failed: " +
                                boost::system::error_code(asio::error::host_not_found).message();
  for (const HostResolver& resolver : {unknown, empty}) {
    EXPECT_EQ(
        failure_of([&] { look_up_host(runner, "scores.lake", "5443", StepLimit::within(EVENT_WAIT_LIMIT), resolver); }),
        not_found);
  }
}

TEST(HostLookup, TheSystemResolverFindsLocalhostOnLoopback) {
  DeadlineRunner runner;
  const Endpoints found = look_up_host(runner, "localhost", "4455", StepLimit::within(EVENT_WAIT_LIMIT));
  ASSERT_FALSE(found.empty());
  for (const auto& endpoint : found) {
    EXPECT_TRUE(endpoint.address().is_loopback()) << endpoint.address().to_string();
    EXPECT_EQ(endpoint.port(), 4455);
  }
}

}  // namespace
}  // namespace tamsel
