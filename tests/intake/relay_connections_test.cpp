// The listener and the connection slot: accepted peers, several connections
// at once, stop, a failing handler and a port that is taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "relay_harness.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The system's own text for a port that another socket holds ("Address
// already in use" on Linux; Windows words it otherwise).
std::string address_in_use_text() {
  // Asking Boost for the message of the error code yields the platform's own wording, so the same
  // check passes on Linux and on Windows.
  return boost::asio::error::make_error_code(boost::asio::error::address_in_use).message();
}

// Both count whole log entries that match exactly, so a line with extra text does not count.
std::size_t connected_count() { return count_entries("Legacy TCP client connected"); }
std::size_t disconnected_count() { return count_entries("Legacy TCP client disconnected"); }

TEST(RelayListener, LogsWhereItListensAndEachAcceptedPeer) {
  TempWorkDir dir;
  RelayUnderTest relay;
  LegacyClient client(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  // The listening and accepted entries carry the address after a line break inside the message;
  // relay_log_entries keeps that break, so the expected texts contain "\n".
  EXPECT_THAT(relay_log_entries(),
              ElementsAre("TCP relay server listening on \n127.0.0.1:" + std::to_string(relay.port()),
                          "Accepted TCP connection from \n127.0.0.1:" + std::to_string(client.local_port()),
                          "Legacy TCP client connected"));
  // stop_and_wait joins the listener thread, so the stopped line is already written when the log
  // is read again.
  relay.stop_and_wait();
  EXPECT_THAT(relay_log_entries(), Contains("TCP relay server stopped"));
}

TEST(RelayListener, PortThatIsTakenIsLoggedAndPassedOn) {
  TempWorkDir dir;
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, and the holder keeps it bound, so the relay's bind to
  // the same port fails.
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::ostringstream console;
  SocketIORelayServer relay("127.0.0.1", holder.local_endpoint().port(), nullptr, console);
  // Without a bind-failure mode, start passes the bind error on as an exception instead of waiting
  // for the port.
  EXPECT_THROW(relay.start(false), std::exception);
  // Exactly two entries: the reason, which carries the system's text, and then the stopped line.
  EXPECT_THAT(relay_log_entries(),
              ElementsAre(StartsWith("Unable to start TCP relay server: "), "TCP relay server stopped"));
  EXPECT_THAT(relay_log_entries()[0], HasSubstr(address_in_use_text()));
}

#ifndef _WIN32
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Each search resumes after the previous match, so matches never overlap: "aaaa" holds "aa"
  // twice.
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
  // Counts upward from 0 over the numbers not open and stops at the room-th free one. With
  // {0,1,2,5} open and room 3, the free numbers are 3, 4 and 6, so number ends at 6.
  int number = 0;
  for (int free_found = 0;; ++number) {
    if (open.count(number) == 0 && ++free_found == room) break;
  }
  // A limit of number + 1 allows descriptors up to and including number: in the example, a limit
  // of 7 leaves exactly 3, 4 and 6 to be opened.
  return static_cast<rlim_t>(number + 1);
}
#endif

// Plain client sockets on one context: many connections without a context each.
class ConnectionFlood {
 public:
  explicit ConnectionFlood(std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // Each socket is opened here, so its descriptor exists before any limit is lowered;
      // connect_all later needs no new descriptor.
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

// Windows has no small per-process bound on sockets and files: the relay
// never pauses for descriptors there.
#ifndef _WIN32
TEST(RelayListener, RunningShortOfDescriptorsPausesAcceptingWithOneLineAndThenGoesOn) {
  TempWorkDir dir;
  RelayUnderTest relay;
  // The clients' descriptors exist before the limit is lowered; connecting
  // them needs none, accepting them does.
  ConnectionFlood flood(20);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  // Room for two accepts beyond the descriptors the relay keeps free; after those two, the relay
  // should find itself short and pause.
  lowered.rlim_cur = limit_leaving_room_for(SocketIORelayServer::DESCRIPTORS_KEPT_FREE + 2);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  flood.connect_all(relay.port());
  // The allowed range of 10 to 15 leaves a little room for descriptors that other threads hold
  // briefly.
  const std::regex outage_line(
      "TCP relay server cannot accept connections: only 1[0-5] descriptors are left to the program; it keeps trying");
  const auto outage_lines = [&] {
    const auto entries = relay_log_entries();
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return std::regex_match(entry, outage_line); });
  };
  // The result is stored rather than asserted here, so the limit is put back at the next step even
  // when the line never came; otherwise a failing assert would leave the whole process short of
  // descriptors.
  const bool outage_logged = eventually([&] { return outage_lines() == 1; });
  // Sampled while the limit is still low: this many peers were served before the pause.
  const std::size_t served_meanwhile = occurrences(relay.console(), "Legacy TCP client connected");
  // Several attempts fail meanwhile; they add no line.
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(outage_logged);
  // It stopped well before taking the descriptors kept free. Other threads
  // open and close a descriptor now and then (a log line, a sanitizer's own
  // file), so the count may be off by a few from the two that fit exactly.
  EXPECT_LE(served_meanwhile, 2 + SocketIORelayServer::DESCRIPTORS_KEPT_FREE / 4);

  // Once the old limit is back, the relay resumes and every one of the 20 waiting peers is
  // accepted.
  EXPECT_TRUE(eventually([] { return count_entries("Legacy TCP client connected") == 20; }));
  EXPECT_EQ(outage_lines(), 1);
  // Resuming is reported once, alongside the single outage line, and the listener never stopped in
  // between.
  EXPECT_EQ(occurrences(relay.console(), "TCP relay server accepts connections again after "), 1U);
  EXPECT_THAT(relay_log_entries(), Not(Contains("TCP relay server stopped")));

  // A client that arrives after the outage is still read and its message handed on.
  LegacyClient later(relay.port());
  ASSERT_TRUE(later.send("Later-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 1; }));
  flood.close_all();
}
#endif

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

  // Only the connection in the slot is written to, and that is the newest, so the second client
  // receives the text and the first gets nothing within 100 ms.
  relay.server().from_modern_to_legacy("to the newest");
  EXPECT_EQ(second.receive(), "to the newest");
  EXPECT_EQ(first.receive(100ms), "");

  // Closing the first connection empties the slot although the slot held the second: the next text
  // reaches no one and is not logged as sent.
  first.close();
  ASSERT_TRUE(eventually([] { return disconnected_count() == 1; }));
  relay.server().from_modern_to_legacy("to nobody");
  EXPECT_FALSE(logged("TO LEGACY: to nobody"));
  EXPECT_EQ(second.receive(100ms), "");

  // stop leaves the connection that is no longer in the slot open: its next
  // line is still read, and then its receiver ends.
  relay.stop_and_wait();
  // After stop, the second connection is still read once; its line is handed on, and then the
  // relay closes it.
  ASSERT_TRUE(second.send("C-pass_data: {}\n"));
  EXPECT_TRUE(second.closed_by_relay());
  EXPECT_THAT(relay.handled_targets(), Contains("C"));
  EXPECT_TRUE(eventually([] { return disconnected_count() == 2; }));
}

TEST(RelaySlot, WriteToAClientThatNeverReadsEndsAtItsBoundAndTheRelayGoesOn) {
#ifdef _WIN32
  GTEST_SKIP() << "ending the bounded write cancels every operation on the socket on Windows, the receiver's read too";
#endif
  TempWorkDir dir;
  RelayUnderTest relay;
  LegacyClient never_reads(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));

  // Far more than the buffers of both ends hold together.
  const std::string flood(std::size_t{32} << 20, 'x');
  std::atomic<bool> returned{false};
  // The send blocks until it completes or hits its limit, so it runs on its own thread while the
  // test watches for it to return.
  std::thread writer([&] {
    relay.server().from_modern_to_legacy(flood);
    returned = true;
  });
  const bool write_ended = eventually([&] { return returned.load(); });
  // A write that never ends is ended by the client's close, so the test fails instead of hanging.
  if (!write_ended) never_reads.close();
  writer.join();
  ASSERT_TRUE(write_ended);
  // The failure line names LEGACY_WRITE_LIMIT in milliseconds.
  EXPECT_TRUE(logged("Failed sending to legacy client: write timed out after " +
                     std::to_string(SocketIORelayServer::LEGACY_WRITE_LIMIT.count()) + " ms"));

  // The stuck connection is still read, and a new one is served.
  ASSERT_TRUE(never_reads.send("Stuck-pass_data: {}\n"));
  LegacyClient other(relay.port());
  ASSERT_TRUE(other.send("Other-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 2; }));
  EXPECT_THAT(relay.handled_targets(), Contains("Stuck"));
}

TEST(RelaySlot, StopWakesTheReceiverOfTheSlotWithoutAnErrorLine) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine, closing a socket does not wake the read that another thread waits in";
#endif
  TempWorkDir dir;
  RelayUnderTest relay;
  LegacyClient client(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  relay.stop_and_wait();
  EXPECT_TRUE(client.closed_by_relay());
  ASSERT_TRUE(eventually([] { return disconnected_count() == 1; }));
  // Waking the receiver by stop is not treated as a connection error.
  EXPECT_THAT(relay_log_entries(), Not(Contains(HasSubstr("TCP connection error"))));
  EXPECT_THAT(relay_log_entries(), Contains("TCP relay server stopped"));
}

TEST(RelaySlot, StopMayBeCalledAgainFromAnyThread) {
  TempWorkDir dir;
  RelayUnderTest relay;
  // stop runs three times, from another thread, from this one and inside stop_and_wait, yet the
  // stopped line appears only once.
  std::thread other([&] { relay.server().stop(); });
  other.join();
  relay.server().stop();
  relay.stop_and_wait();
  EXPECT_EQ(count_entries("TCP relay server stopped"), 1U);
}

TEST(RelayHandler, FailureClosesOnlyItsConnection) {
  TempWorkDir dir;
  // The handler throws only for the target Boom, after the harness has recorded the message.
  RelayUnderTest relay([](const Json& message) {
    if (message["target"] == "Boom") throw std::runtime_error("the composer fell over");
  });
  LegacyClient steady(relay.port());
  ASSERT_TRUE(eventually([] { return connected_count() == 1; }));
  LegacyClient failing(relay.port());
  // The second line arrives on the same connection as Boom but is never handed on: the failure
  // closes that connection before the line is read.
  ASSERT_TRUE(failing.send("Boom-pass_data: {}\nAfter-pass_data: {}\n"));
  EXPECT_TRUE(failing.closed_by_relay());
  ASSERT_TRUE(eventually([] { return disconnected_count() == 1; }));
  // The exception's text is written to the relay's console.
  EXPECT_THAT(relay.console(), HasSubstr("the composer fell over"));
  EXPECT_THAT(relay.handled_targets(), ElementsAre("Boom"));

  ASSERT_TRUE(steady.send("Steady-pass_data: {}\n"));
  LegacyClient again(relay.port());
  ASSERT_TRUE(again.send("Again-pass_data: {}\n"));
  // Three handled messages in total: Boom, Steady, and the one from the new connection.
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 3; }));
  EXPECT_THAT(relay.handled_targets(), Contains("Steady"));
  EXPECT_THAT(relay.handled_targets(), Contains("Again"));
}

// The relay's states as an observer is told them, as "listening 2" or "not listening: {reason}".
class StateRecorder {
 public:
  SocketIORelayServer::StateObserver observer() {
    // The lambda captures this and may run on relay threads, so the recorder must outlive the
    // relay, and every access to states_ takes the lock.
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
    // Gives "" before the first report, so a comparison made that early fails instead of reading
    // an empty vector.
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
  // Checked without waiting: the listening state with its count is reported as soon as the
  // observer is set.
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

// The relay log's entry that starts with `start` and ends with `end`, if any.
bool logged_between(const std::string& start, const std::string& end) {
  const auto entries = relay_log_entries();
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    // The size check drops an entry in which start and end overlap: with start "ab" and end "bc",
    // the entry "abc" has both yet is shorter than 4.
    return entry.starts_with(start) && entry.ends_with(end) && entry.size() >= start.size() + end.size();
  });
}

// The client's local port is the peer port that the relay logs for this connection.
std::string peer_of(const LegacyClient& client) { return "127.0.0.1:" + std::to_string(client.local_port()); }

TEST(RelayListener, AtTheBoundClosesTheConnectionQuietLongestAndServesTheNewOne) {
  TempWorkDir dir;
  StateRecorder recorder;
  RelayUnderTest relay;
  relay.server().observe_state(recorder.observer());
  LegacyClient quietest(relay.port());
  LegacyClient monitor(relay.port());
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 2"; }));
  // Together with the two clients above, the flood brings the count to the bound, which the next
  // wait expects to be 64.
  ConnectionFlood flood(SocketIORelayServer::MAX_CONNECTIONS - 2);
  flood.connect_all(relay.port());
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 64"; }));
  // The monitor spoke last: it is not the one to go, although it came early.
  ASSERT_TRUE(monitor.send("Early-pass_data: {}\n"));
  ASSERT_TRUE(eventually([&] { return relay.handled().size() == 1; }));

  // A 65th connection: the relay closes the quietest one to make room, and the count stays at 64.
  LegacyClient newest(relay.port());
  ASSERT_TRUE(newest.send("Newest-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 2; }));
  EXPECT_TRUE(quietest.closed_by_relay());
  EXPECT_TRUE(eventually([&] {
    return logged_between("Closed TCP connection from \n" + peer_of(quietest) + ", quiet for ",
                          " s, to serve a new one: 64 connections are served already");
  }));
  EXPECT_TRUE(eventually([&] { return recorder.last() == "listening 64"; }));
  ASSERT_TRUE(monitor.send("Later-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == 3; }));
  // The monitor is still served after the eviction, and the messages are handed on in arrival
  // order.
  EXPECT_EQ(relay.handled_targets(), (std::vector<std::string>{"Early", "Newest", "Later"}));
  flood.close_all();
}

TEST(RelayListener, ClosesAConnectionThatReceivesNothingForTheIdleLimit) {
  TempWorkDir dir;
  RelayUnderTest relay;
  // With a 1.5 s limit, the 200 ms gaps between the monitor's lines keep it well under the limit.
  relay.server().set_idle_limit(1500ms);
  LegacyClient idle(relay.port());
  LegacyClient monitor(relay.port());
  // The monitor keeps talking while the idle connection is closed.
  std::atomic<bool> idle_closed{false};
  std::thread talking([&] {
    // Stops as soon as the idle client is closed, when a send fails, or after at most 1000 lines.
    for (int line = 0; !idle_closed && line < 1000; ++line) {
      if (!monitor.send("Monitor-pass_data: {}\n")) return;
      std::this_thread::sleep_for(200ms);
    }
  });
  const bool closed = idle.closed_by_relay();
  idle_closed = true;
  talking.join();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(eventually([&] {
    return logged_between("Closed TCP connection from \n" + peer_of(idle) + ": nothing received for ", " s");
  }));
  const std::size_t handled = relay.handled().size();
  ASSERT_TRUE(monitor.send("Monitor-pass_data: {}\n"));
  EXPECT_TRUE(eventually([&] { return relay.handled().size() == handled + 1; }));
  // The monitor itself was never closed for idleness.
  EXPECT_FALSE(logged_between("Closed TCP connection from \n" + peer_of(monitor), " s"));
}

struct IdleSettingCase {
  Json relay;
  std::chrono::milliseconds limit;
};

TEST(RelayIdleSetting, IsReadInSecondsWithZeroForNeverAndTheDefaultForAMisfit) {
  // A missing key gives the default, 90 gives 90 s, and 0 gives 0 ms, which stands for never
  // closing. A string and a negative number both fall back to the default.
  const std::vector<IdleSettingCase> cases = {
      {Json::object(), SocketIORelayServer::DEFAULT_IDLE_LIMIT},
      {{{"idleSeconds", 90}}, 90s},
      {{{"idleSeconds", 0}}, 0ms},
      {{{"idleSeconds", "90"}}, SocketIORelayServer::DEFAULT_IDLE_LIMIT},
      {{{"idleSeconds", -5}}, SocketIORelayServer::DEFAULT_IDLE_LIMIT},
  };
  EXPECT_EQ(SocketIORelayServer::DEFAULT_IDLE_LIMIT, 30min);
  for (const IdleSettingCase& row : cases) {
    EXPECT_EQ(relay_idle_limit(SettingsSection{row.relay}), row.limit) << row.relay.dump();
  }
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
  // Searches from the end because the relay's stop adds a not-listening state after the last
  // count.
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
  // Two states: "not started", reported when the observer is set, and then the bind failure.
  ASSERT_EQ(recorder.states().size(), 2U);
  EXPECT_EQ(recorder.states()[0], "not listening: not started");
  EXPECT_THAT(recorder.states()[1], StartsWith("not listening: "));
  EXPECT_THAT(recorder.states()[1], HasSubstr(address_in_use_text()));
}

// A relay waiting for a port that a test holds, on a listener thread of its own.
class RelayOnATakenPort {
 public:
  // Members are built in declaration order: port_ reads the holder's port, and relay_ needs
  // console_, which needs console_buffer_. The holder is optional so that free_the_port can
  // release the port during the test.
  RelayOnATakenPort()
      : holder_(std::in_place, io_, boost::asio::ip::tcp::endpoint{boost::asio::ip::make_address("127.0.0.1"), 0}),
        port_(holder_->local_endpoint().port()),
        console_(&console_buffer_),
        relay_("127.0.0.1", port_, nullptr, console_) {}

  ~RelayOnATakenPort() {
    // stop comes first: in waited-out mode start keeps retrying until it is stopped, so joining
    // alone would wait for good.
    relay_.stop();
    if (listener_.joinable()) listener_.join();
  }

  void start(SocketIORelayServer::StateObserver observer) {
    relay_.observe_state(std::move(observer));
    listener_ = std::thread([this] {
      // waited_out makes start report the taken port and retry the bind instead of throwing.
      relay_.start(false, SocketIORelayServer::BindFailure::waited_out);
      returned_ = true;
    });
  }

  void free_the_port() { holder_.reset(); }
  SocketIORelayServer& relay() { return relay_; }
  unsigned short port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool returned() const { return returned_; }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::ip::tcp::acceptor> holder_;
  unsigned short port_;
  SharedConsole console_buffer_;
  std::ostream console_;
  SocketIORelayServer relay_;
  std::atomic<bool> returned_{false};
  std::thread listener_;
};

std::size_t cannot_listen_lines() {
  const auto entries = relay_log_entries();
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const std::string& entry) {
    return entry.starts_with("TCP relay server cannot listen on ");
  }));
}

TEST(RelayListener, TakenPortIsNamedOnceAndListenedOnWhenItIsFree) {
  TempWorkDir dir;
  StateRecorder recorder;
  RelayOnATakenPort taken;
  taken.start(recorder.observer());
  // While it waits, the reason names the address, then the system's text, then the retry pause.
  const std::string reason_start = "not listening: " + taken.address() + ": ";
  ASSERT_TRUE(eventually([&] { return recorder.last().starts_with(reason_start); }));
  EXPECT_THAT(recorder.last(), HasSubstr(address_in_use_text()));
  EXPECT_THAT(recorder.last(), HasSubstr("; trying again every 3 s"));
  ASSERT_EQ(cannot_listen_lines(), 1U);
  EXPECT_THAT(relay_log_entries()[0], StartsWith("TCP relay server cannot listen on " + taken.address() + ": "));
  EXPECT_THAT(relay_log_entries()[0], EndsWith("; it tries again every 3 s"));

  // Later tries that fail add no line.
  std::this_thread::sleep_for(2 * SocketIORelayServer::BIND_RETRY_PAUSE);
  EXPECT_EQ(cannot_listen_lines(), 1U);

  // Destroying the holder's acceptor frees the port for the relay's next try.
  taken.free_the_port();
  ASSERT_TRUE(eventually([&] { return recorder.last() == "listening 0"; }));
  EXPECT_TRUE(logged("TCP relay server listening on \n" + taken.address()));
  EXPECT_FALSE(logged("TCP relay server stopped"));
  LegacyClient client(taken.port());
  EXPECT_TRUE(eventually([] { return connected_count() == 1; }));
  // A successful bind after waiting adds no further cannot-listen line.
  EXPECT_EQ(cannot_listen_lines(), 1U);
}

TEST(RelayListener, StopEndsTheWaitForATakenPort) {
  TempWorkDir dir;
  StateRecorder recorder;
  RelayOnATakenPort taken;
  taken.start(recorder.observer());
  ASSERT_TRUE(eventually([] { return cannot_listen_lines() == 1; }));
  taken.relay().stop();
  EXPECT_TRUE(eventually([&] { return taken.returned(); }));
  EXPECT_EQ(recorder.last(), "not listening: stopped");
  EXPECT_THAT(relay_log_entries(), Contains("TCP relay server stopped"));
  // A stop while waiting for the port ends start normally, with a stopped line and no start
  // failure.
  EXPECT_THAT(relay_log_entries(), Not(Contains(StartsWith("Unable to start TCP relay server"))));
}

}  // namespace
}  // namespace tamsel::testing
