// The listener and the connection slot: accepted peers, several connections
// at once, stop, a failing handler and a port that is taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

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

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++count;
  return count;
}

// A descriptor limit that leaves this process `room` new descriptors: new
// ones take the lowest free numbers, and the limit bounds the number.
rlim_t limit_leaving_room_for(int room) {
  std::set<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  int number = 0;
  for (int free_found = 0;; ++number) {
    if (open.count(number) == 0 && ++free_found == room) break;
  }
  return static_cast<rlim_t>(number + 1);
}

// Plain client sockets on one context: many connections without a context each.
class ConnectionFlood {
 public:
  explicit ConnectionFlood(std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      sockets_.emplace_back(io_).open(boost::asio::ip::tcp::v4());
    }
  }
  void connect_all(unsigned short port) {
    for (auto& socket : sockets_) socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }
  void close_all() {
    for (auto& socket : sockets_) socket.close();
  }
  void close_one() { sockets_.front().close(); }

 private:
  boost::asio::io_context io_;
  std::vector<boost::asio::ip::tcp::socket> sockets_;
};

TEST(RelayListener, RunningShortOfDescriptorsPausesAcceptingWithOneLineAndThenGoesOn) {
  TempWorkDir dir;
  RelayUnderTest relay;
  // The clients' descriptors exist before the limit is lowered; connecting
  // them needs none, accepting them does.
  ConnectionFlood flood(20);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = limit_leaving_room_for(SocketIORelayServer::DESCRIPTORS_KEPT_FREE + 2);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  flood.connect_all(relay.port());
  const std::regex outage_line(
      "TCP relay server cannot accept connections: only 1[0-5] descriptors are left to the program; it keeps trying");
  const auto outage_lines = [&] {
    const auto entries = relay_log_entries();
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return std::regex_match(entry, outage_line); });
  };
  const bool outage_logged = eventually([&] { return outage_lines() == 1; });
  const std::size_t served_meanwhile = occurrences(relay.console(), "Legacy TCP client connected");
  // Several attempts fail meanwhile; they add no line.
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(outage_logged);
  // It stopped well before taking the descriptors kept free. Other threads
  // open and close a descriptor now and then (a log line, a sanitizer's own
  // file), so the count may be off by a few from the two that fit exactly.
  EXPECT_LE(served_meanwhile, 2 + SocketIORelayServer::DESCRIPTORS_KEPT_FREE / 4);

  EXPECT_TRUE(eventually([] { return count_entries("Legacy TCP client connected") == 20; }));
  EXPECT_EQ(outage_lines(), 1);
  EXPECT_EQ(occurrences(relay.console(), "TCP relay server accepts connections again after "), 1U);
  EXPECT_THAT(relay_log_entries(), Not(Contains("TCP relay server stopped")));

  LegacyClient later(relay.port());
  ASSERT_TRUE(later.send("Later-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 1; }));
  flood.close_all();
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

TEST(RelayListener, RefusesAConnectionBeyondTheBoundWithALine) {
  TempWorkDir dir;
  StateRecorder recorder;
  RelayUnderTest relay;
  relay.server().observe_state(recorder.observer());
  ConnectionFlood flood(SocketIORelayServer::MAX_CONNECTIONS);
  flood.connect_all(relay.port());
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 64"; }));

  LegacyClient refused(relay.port());
  EXPECT_TRUE(refused.closed_by_relay());
  EXPECT_TRUE(eventually([&] {
    return logged("Refused TCP connection from \n127.0.0.1:" + std::to_string(refused.local_port()) +
                  ": 64 connections are served already");
  }));

  flood.close_one();
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 63"; }));
  LegacyClient admitted(relay.port());
  ASSERT_TRUE(admitted.send("Admitted-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 1; }));
  flood.close_all();
}

TEST(RelayState, ConnectionsClosedTogetherLeaveNoneCounted) {
  TempWorkDir dir;
  StateRecorder recorder;
  {
    RelayUnderTest relay;
    relay.server().observe_state(recorder.observer());
    ConnectionFlood flood(3);
    flood.connect_all(relay.port());
    ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 3"; }));
    flood.close_all();
    ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 0"; }));
  }
  // Every receiver has ended with the relay: no stale count came after the zero.
  const auto states = recorder.states();
  const auto last_listening = std::find_if(states.rbegin(), states.rend(),
                                           [](const std::string& state) { return state.starts_with("listening"); });
  ASSERT_NE(last_listening, states.rend());
  EXPECT_EQ(*last_listening, "listening 0");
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
