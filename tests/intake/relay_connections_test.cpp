// The listener and the connection slot: accepted peers, several connections
// at once, stop, a failing handler and a port that is taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "relay_harness.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::size_t connected_count() { return count_entries("Legacy TCP client connected"); }
std::size_t disconnected_count() { return count_entries("Legacy TCP client disconnected"); }

TEST(RelayListener, LogsWhereItListensAndEachAcceptedPeer) {
  TempWorkDir dir;
  RelayUnderTest relay;
  LegacyClient client(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  EXPECT_THAT(relay_log_entries(),
              ElementsAre("TCP relay server listening on \n127.0.0.1:" + std::to_string(relay.port()),
                          "Accepted TCP connection from \n127.0.0.1:" + std::to_string(client.local_port()),
                          "Legacy TCP client connected"));
  relay.stop_and_wait();
  EXPECT_THAT(relay_log_entries(), Contains("TCP relay server stopped"));
}

TEST(RelayListener, PortThatIsTakenIsLoggedAndPassedOn) {
  TempWorkDir dir;
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::ostringstream console;
  SocketIORelayServer relay("127.0.0.1", holder.local_endpoint().port(), nullptr, console);
  EXPECT_THROW(relay.start(false), std::exception);
  EXPECT_THAT(relay_log_entries(),
              ElementsAre(StartsWith("Unable to start TCP relay server: "), "TCP relay server stopped"));
  EXPECT_THAT(relay_log_entries()[0], HasSubstr("in use"));
}

TEST(RelaySlot, HoldsTheNewestConnectionAndEmptiesWhenAnyReceiverEnds) {
  TempWorkDir dir;
  RelayUnderTest relay;
  LegacyClient first(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  LegacyClient second(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 2; }));

  // Both are served, each on its own receiver.
  ASSERT_TRUE(first.send("A-pass_data: {}\n"));
  ASSERT_TRUE(second.send("B-pass_data: {}\n"));
  ASSERT_TRUE(eventually([&] { return relay.handled().size() == 2; }));

  relay.server().from_modern_to_legacy("to the newest");
  EXPECT_EQ(second.receive(), "to the newest");
  EXPECT_EQ(first.receive(100ms), "");

  first.close();
  ASSERT_TRUE(eventually([] { return disconnected_count() == 1; }));
  relay.server().from_modern_to_legacy("to nobody");
  EXPECT_FALSE(logged("TO LEGACY: to nobody"));
  EXPECT_EQ(second.receive(100ms), "");

  // stop leaves the connection that is no longer in the slot open: its next
  // line is still read, and then its receiver ends.
  relay.stop_and_wait();
  ASSERT_TRUE(second.send("C-pass_data: {}\n"));
  EXPECT_TRUE(second.closed_by_relay());
  EXPECT_THAT(relay.handled_targets(), Contains("C"));
  EXPECT_TRUE(eventually([] { return disconnected_count() == 2; }));
}

TEST(RelaySlot, StopWakesTheReceiverOfTheSlotWithoutAnErrorLine) {
  TempWorkDir dir;
  RelayUnderTest relay;
  LegacyClient client(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  relay.stop_and_wait();
  EXPECT_TRUE(client.closed_by_relay());
  ASSERT_TRUE(eventually([] { return disconnected_count() == 1; }));
  EXPECT_THAT(relay_log_entries(), Not(Contains(HasSubstr("TCP connection error"))));
  EXPECT_THAT(relay_log_entries(), Contains("TCP relay server stopped"));
}

TEST(RelaySlot, StopMayBeCalledAgainFromAnyThread) {
  TempWorkDir dir;
  RelayUnderTest relay;
  std::thread other([&] { relay.server().stop(); });
  other.join();
  relay.server().stop();
  relay.stop_and_wait();
  EXPECT_EQ(count_entries("TCP relay server stopped"), 1U);
}

TEST(RelayHandler, FailureClosesOnlyItsConnection) {
  TempWorkDir dir;
  RelayUnderTest relay([](const Json& message) {
    if (message["target"] == "Boom") throw std::runtime_error("the composer fell over");
  });
  LegacyClient steady(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  LegacyClient failing(relay.port());
  ASSERT_TRUE(failing.send("Boom-pass_data: {}\nAfter-pass_data: {}\n"));
  EXPECT_TRUE(failing.closed_by_relay());
  ASSERT_TRUE(eventually([] { return disconnected_count() == 1; }));
  EXPECT_THAT(relay.console(), HasSubstr("the composer fell over"));
  EXPECT_THAT(relay.handled_targets(), ElementsAre("Boom"));

  ASSERT_TRUE(steady.send("Steady-pass_data: {}\n"));
  LegacyClient again(relay.port());
  ASSERT_TRUE(again.send("Again-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 3; }));
  EXPECT_THAT(relay.handled_targets(), Contains("Steady"));
  EXPECT_THAT(relay.handled_targets(), Contains("Again"));
}

// The relay's states as an observer is told them, as "listening 2" or "not listening: {reason}".
class StateRecorder {
 public:
  SocketIORelayServer::StateObserver observer() {
    return [this](const SocketIORelayServer::ListenState& state) {
      const std::lock_guard lock(mutex_);
      states_.push_back(state.listening ? "listening " + std::to_string(state.connections)
                                        : "not listening: " + state.reason);
    };
  }
  std::vector<std::string> states() const {
    const std::lock_guard lock(mutex_);
    return states_;
  }
  std::string last() const {
    const std::lock_guard lock(mutex_);
    return states_.empty() ? std::string() : states_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> states_;
};

TEST(RelayState, CountsTheConnectionsServedUntilTheStop) {
  TempWorkDir dir;
  StateRecorder recorder;  // outlives the relay, whose receivers report until they end
  RelayUnderTest relay;
  relay.server().observe_state(recorder.observer());
  EXPECT_EQ(recorder.last(), "listening 0");
  auto first = std::make_unique<LegacyClient>(relay.port());
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 1"; }));
  LegacyClient second(relay.port());
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 2"; }));
  first->close();
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 1"; }));
  relay.stop_and_wait();
  EXPECT_THAT(recorder.states(), Contains("not listening: stopped"));
}

TEST(RelayState, APortThatIsTakenSaysWhy) {
  TempWorkDir dir;
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::ostringstream console;
  StateRecorder recorder;
  SocketIORelayServer relay("127.0.0.1", holder.local_endpoint().port(), nullptr, console);
  relay.observe_state(recorder.observer());
  EXPECT_THROW(relay.start(false), std::exception);
  ASSERT_EQ(recorder.states().size(), 2U);
  EXPECT_EQ(recorder.states()[0], "not listening: not started");
  EXPECT_THAT(recorder.states()[1], StartsWith("not listening: "));
  EXPECT_THAT(recorder.states()[1], HasSubstr("in use"));
}

}  // namespace
}  // namespace tamsel::testing
