// The Socket.IO client against a real Socket.IO v4 server (Node, over TLS
// with a certificate authority made by the test): events, drops and
// reconnection, stopping, refusals and the heartbeat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/case_name.h"
#include "intake/socketio_client.h"
#include "peers/socketio_node_server.h"
#include "support/temp_work_dir.h"
#include "support/test_certificates.h"
#include "support/waitable_texts.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT;
using namespace std::chrono_literals;
using testing::NodeHeartbeat;
using testing::SocketIoNodeServer;
using testing::TestCertificates;
using testing::WaitableTexts;

// What the client's handlers saw, with waits for it.
class Happenings {
 public:
  // Registers the handlers before a connect so nothing can arrive unseen; each event name gets its
  // own handler capturing the name, so events() records which event each argument list came with.
  void attach(SocketIoClient& client, const std::vector<std::string>& events) {
    client.on_connect([this] { add(connects_); });
    client.on_disconnect([this] { add(disconnects_); });
    for (const auto& name : events) {
      client.on(name, [this, name](const std::vector<Json>& args) {
        {
          const std::lock_guard lock(mutex_);
          events_.push_back({name, args});
        }
        changed_.notify_all();
      });
    }
  }
  int connects() const { return read(connects_); }
  int disconnects() const { return read(disconnects_); }
  // The predicates read the counters without locking because wait_for calls them with mutex_ held.
  bool wait_connects(int count) { return wait([&] { return connects_ >= count; }); }
  bool wait_disconnects(int count) { return wait([&] { return disconnects_ >= count; }); }
  bool wait_events(std::size_t count) { return wait([&] { return events_.size() >= count; }); }
  std::vector<SocketIoEvent> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void add(int& counter) {
    {
      const std::lock_guard lock(mutex_);
      ++counter;
    }
    changed_.notify_all();
  }
  int read(const int& counter) const {
    const std::lock_guard lock(mutex_);
    return counter;
  }
  // Returns false when EVENT_WAIT_LIMIT passes before the condition holds, which the tests turn
  // into assertion failures.
  bool wait(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, EVENT_WAIT_LIMIT, condition);
  }

  // mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int connects_ = 0;
  int disconnects_ = 0;
  std::vector<SocketIoEvent> events_;
};

// Short reconnection settings, so that after a drop the client is back within the tests' wait
// limit.
SocketIoOptions quick_reconnection() {
  SocketIoOptions options;
  options.reconnect = {20ms, 200ms, 0.5};
  return options;
}

class SocketIoClientTest : public ::testing::Test {
 protected:
  // Starts the Node server from tests/peers with the current certificate and key; refusal tests
  // replace certificates_ before calling it.
  void start_server(NodeHeartbeat heartbeat = {}) {
    server_ = std::make_unique<SocketIoNodeServer>(testing::source_dir() / "tests/peers", certificates_.cert_file,
                                                   certificates_.key_file, heartbeat);
  }
  SocketIoEndpoint endpoint() const { return {"127.0.0.1", server_->port(), certificates_.ca_file}; }
  // Attaches the three handled events before connecting, then waits until both the client's
  // connect handler and the server have seen the connection.
  void connect(SocketIoClient& client) {
    happenings_.attach(client, {"message", "boat_in", "score"});
    client.connect(endpoint());
    ASSERT_TRUE(happenings_.wait_connects(1));
    ASSERT_TRUE(server_->wait_for("connected"));
  }
  // The server emits event to the client with args as its argument list.
  void emit(const char* event, Json args) {
    server_->command({{"cmd", "emit"}, {"event", event}, {"args", std::move(args)}});
  }

  testing::TempWorkDir dir_;
  // Made from dir_, which is declared before it and so already exists.
  TestCertificates certificates_ = testing::make_test_certificates(dir_.path(), "service");
  Happenings happenings_;
  // Held by pointer so a test can destroy the server midway to make it vanish.
  std::unique_ptr<SocketIoNodeServer> server_;
};

struct EventCase {
  const char* name;
  const char* event;
  const char* args;  // JSON array
};

class SocketIoEventTest : public SocketIoClientTest, public ::testing::WithParamInterface<EventCase> {};

// The unhandled event sits between the two handled ones; getting exactly two events, the second
// being boat_in, shows it was skipped and the order kept.
TEST_P(SocketIoEventTest, DeliversTheArgumentsAsSent) {
  start_server();
  SocketIoClient client(quick_reconnection());
  connect(client);
  const Json args = Json::parse(GetParam().args);
  emit(GetParam().event, args);
  emit("unhandled", Json::array({1}));
  emit("boat_in", Json::array({"last"}));
  ASSERT_TRUE(happenings_.wait_events(2));
  const auto events = happenings_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, GetParam().event);
  // Comparing as JSON arrays checks count, order and each value, so NoArguments expects an empty
  // list and MessageAsJsonText a string left unparsed.
  EXPECT_EQ(Json(events[0].args), args);
  EXPECT_EQ(Json(events[1].args), Json::array({"last"}));
  EXPECT_EQ(happenings_.connects(), 1);
  EXPECT_EQ(happenings_.disconnects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, SocketIoEventTest,
    ::testing::Values(
        EventCase{"MessageWithOneArgument", "message",
                  R"([{"zel_message":"pass_data","zel_payload":{"athleteName":"Doe, Jane","speed":58.0}}])"},
        EventCase{"MessageWithTwoArguments", "message", R"([{"zel_message":"scoring_score"},"tcp"])"},
        EventCase{"MessageAsJsonText", "message", R"(["{\"zel_message\":\"pass_data\"}"])"},
        EventCase{"NonMappingAsIs", "score", R"([[1,2],null,true,"caf\u00e9",55,28.5])"},
        EventCase{"NoArguments", "boat_in", "[]"}),
    testing::CaseName());

// After a client-side disconnect the server reports a client namespace disconnect, and the handler
// runs once even when disconnect is called again.
TEST_F(SocketIoClientTest, DisconnectSaysGoodbyeAndCallsTheHandler) {
  start_server();
  SocketIoClient client(quick_reconnection());
  connect(client);
  client.disconnect();
  ASSERT_TRUE(happenings_.wait_disconnects(1));
  ASSERT_TRUE(server_->wait_for("disconnected client namespace disconnect"));
  client.disconnect();
  EXPECT_EQ(happenings_.disconnects(), 1);
  // The same client connects again.
  client.connect(endpoint());
  // The same client object can connect again and receive events.
  ASSERT_TRUE(happenings_.wait_connects(2));
  emit("boat_in", Json::array());
  EXPECT_TRUE(happenings_.wait_events(1));
}

struct DropCase {
  const char* name;
  const char* command;
  NodeHeartbeat heartbeat;
};

class SocketIoDropTest : public SocketIoClientTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(SocketIoDropTest, ReconnectsAndGoesOn) {
  start_server(GetParam().heartbeat);
  SocketIoClient client(quick_reconnection());
  connect(client);
  // restart, drop and mute end the link in different ways; with mute the pings stop, so under the
  // short heartbeat given the client must notice the silence itself.
  server_->command({{"cmd", GetParam().command}});
  ASSERT_TRUE(happenings_.wait_disconnects(1));
  ASSERT_TRUE(happenings_.wait_connects(2));
  // A second server-side connection shows the client reconnected on its own.
  ASSERT_TRUE(server_->wait_for("connected", 2));
  emit("message", Json::array({{{"after", "reconnection"}}}));
  ASSERT_TRUE(happenings_.wait_events(1));
  EXPECT_EQ(happenings_.events()[0].args[0], Json({{"after", "reconnection"}}));
  // One drop gives one disconnect; the reconnection adds none.
  EXPECT_EQ(happenings_.disconnects(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drops, SocketIoDropTest,
                         ::testing::Values(DropCase{"ServerRestart", "restart", {}},
                                           DropCase{"TransportClosed", "drop", {}},
                                           DropCase{"PingsStop", "mute", {200, 200}}),
                         testing::CaseName());

TEST_F(SocketIoClientTest, AnswersPingsAndStaysConnected) {
  // Pings come often; the wait for each pong (and the client's for each ping)
  // is long, so a busy machine's late pong ends no link. A client that did
  // not answer would show no pongs at all.
  start_server({100, 20000});
  SocketIoClient client(quick_reconnection());
  connect(client);
  // Waits for ten pongs; the lines below then check that no disconnect happened on either side.
  ASSERT_TRUE(server_->wait_for("pong", 10));
  EXPECT_EQ(server_->count("disconnected"), 0u);
  EXPECT_EQ(happenings_.disconnects(), 0);
  EXPECT_EQ(happenings_.connects(), 1);
}

// A handler that waits on a gate: the reader thread must go on without it.
class HeldHandler {
 public:
  // entered_ and open_ share one condition variable: the handler signals its entry, then blocks
  // until release() opens the gate.
  void attach(SocketIoClient& client, WaitableTexts& seen) {
    client.on("message", [this, &seen](const std::vector<Json>& args) {
      std::unique_lock lock(mutex_);
      ++entered_;
      released_.notify_all();
      // wait releases mutex_ while blocked, so release() and wait_until_entered can take it.
      released_.wait(lock, [this] { return open_; });
      seen.add(args.at(0).dump());
    });
    // The disconnect handler never waits, so its text lands right after the held events.
    client.on_disconnect([&seen] { seen.add("disconnect"); });
  }
  // True once an event has reached the handler; false after EVENT_WAIT_LIMIT.
  bool wait_until_entered() {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, EVENT_WAIT_LIMIT, [this] { return entered_ > 0; });
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  // Counts entries into the handler, each counted before it waits.
  int entered_ = 0;
};

// A client whose "message" handler waits until released.
class SocketIoHeldHandlerTest : public SocketIoClientTest {
 protected:
  // No connect handler is attached, so it waits for the server's connected entry instead.
  void connect_held(const SocketIoOptions& options) {
    client_ = std::make_unique<SocketIoClient>(options);
    held_.attach(*client_, seen_);
    client_->connect(endpoint());
    ASSERT_TRUE(server_->wait_for("connected"));
  }

  // Before the client, which calls them until it ends.
  HeldHandler held_;
  WaitableTexts seen_;
  std::unique_ptr<SocketIoClient> client_;
};

Json numbered(int number) { return Json::array({{{"number", number}}}); }

// For example numbers_then(2, "disconnect") yields the dumps of the first two numbered arguments
// and then "disconnect", matching what the handlers add to seen_.
std::vector<std::string> numbers_then(int count, const char* last = nullptr) {
  std::vector<std::string> texts;
  for (int number = 1; number <= count; ++number) texts.push_back(numbered(number)[0].dump());
  if (last != nullptr) texts.push_back(last);
  return texts;
}

TEST_F(SocketIoHeldHandlerTest, AHandlerThatWaitsNeitherStopsThePingsNorLosesEvents) {
  start_server({200, 20000});
  connect_held(quick_reconnection());
  for (int number = 1; number <= 20; ++number) emit("message", numbered(number));
  // Three pings answered while the first event's handler still waits: the
  // reader thread answers them on its own.
  const std::size_t pongs = server_->count("pong");
  ASSERT_TRUE(server_->wait_for("pong", pongs + 3));
  // Nothing seen yet: the first handler is still held.
  EXPECT_THAT(seen_.all(), ::testing::IsEmpty());
  held_.release();
  // All 20 arrive in order once released, so none was lost while the reader went on.
  EXPECT_THAT(seen_.wait_for_count(20), ::testing::ElementsAreArray(numbers_then(20)));
  EXPECT_EQ(server_->count("disconnected"), 0u);
}

TEST_F(SocketIoHeldHandlerTest, EventsReadBeforeTheLinkEndsAreHandledBeforeTheDisconnect) {
  start_server();
  SocketIoOptions options;
  // Hour-long reconnection settings keep any reconnection out of the test.
  options.reconnect = {1h, 1h, 0.0};
  connect_held(options);
  for (int number = 1; number <= 5; ++number) emit("message", numbered(number));
  server_->command({{"cmd", "drop"}});
  ASSERT_TRUE(server_->wait_for("disconnected"));
  held_.release();
  // The five events read before the drop are all handled, then the disconnect handler runs.
  EXPECT_THAT(seen_.wait_for_count(6), ::testing::ElementsAreArray(numbers_then(5, "disconnect")));
}

TEST_F(SocketIoHeldHandlerTest, DisconnectReturnsAtOnceAndItsFollowUpComesAfterTheDisconnectHandler) {
  start_server();
  connect_held(quick_reconnection());
  emit("message", numbered(1));
  ASSERT_TRUE(held_.wait_until_entered());
  // The handler waits; disconnect() must not.
  client_->disconnect([this] { seen_.add("stopped"); });
  ASSERT_TRUE(server_->wait_for("disconnected client namespace disconnect"));
  // Disconnect has already reached the server, yet no handler has finished and the follow-up has
  // not run.
  EXPECT_THAT(seen_.all(), ::testing::IsEmpty());
  held_.release();
  // Held event first, then the disconnect handler, then the follow-up.
  EXPECT_THAT(seen_.wait_for_count(3), ::testing::ElementsAre(numbered(1)[0].dump(), "disconnect", "stopped"));
  // With nothing running the follow-up comes at once.
  client_->disconnect([this] { seen_.add("stopped again"); });
  EXPECT_TRUE(seen_.wait_for("stopped again"));
}

TEST_F(SocketIoClientTest, ServerDisconnectIsNotFollowedByReconnection) {
  start_server();
  SocketIoClient client(quick_reconnection());
  connect(client);
  // kick makes the server end the session itself, which the client treats as final.
  server_->command({{"cmd", "kick"}});
  ASSERT_TRUE(happenings_.wait_disconnects(1));
  // Many reconnection delays pass; no new connection may come.
  std::this_thread::sleep_for(1s);
  // Still one connection on the server and one connect on the client.
  EXPECT_EQ(server_->count("connected"), 1u);
  EXPECT_EQ(happenings_.connects(), 1);
}

TEST_F(SocketIoClientTest, DisconnectDuringTheReconnectionDelayStopsIt) {
  start_server();
  SocketIoOptions options;
  options.reconnect = {1h, 1h, 0.0};
  SocketIoClient client(options);
  connect(client);
  server_->command({{"cmd", "drop"}});
  ASSERT_TRUE(happenings_.wait_disconnects(1));
  client.disconnect();  // returns without waiting the hour out
  // Still one server-side connection: the hour-long delay was ended, not run out.
  EXPECT_EQ(server_->count("connected"), 1u);
  EXPECT_EQ(happenings_.disconnects(), 1);
  // connect works again after the stopped delay.
  client.connect(endpoint());
  EXPECT_TRUE(happenings_.wait_connects(2));
}

TEST_F(SocketIoClientTest, DisconnectDuringReconnectionAttemptsStopsThem) {
  start_server();
  SocketIoClient client(quick_reconnection());
  connect(client);
  const auto endpoint_before = endpoint();
  // Destroying the server closes the link and leaves nothing listening, so reconnection attempts
  // keep failing.
  server_.reset();  // the server is gone: attempts keep failing
  ASSERT_TRUE(happenings_.wait_disconnects(1));
  client.disconnect();
  EXPECT_EQ(happenings_.connects(), 1);
  // With nothing listening, a new connect throws rather than waiting.
  EXPECT_THROW(client.connect(endpoint_before), std::runtime_error);
}

TEST_F(SocketIoClientTest, DisconnectEndsAnAttemptInProgress) {
  // A peer that takes the connection and never answers the TLS handshake.
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port; the acceptor listens but the test never accepts or
  // answers.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  SocketIoOptions options;
  // An hour-long open timeout means only disconnect can end the attempt.
  options.open_timeout = 1h;
  SocketIoClient client(options);
  happenings_.attach(client, {});
  // connect blocks, so it runs on another thread and its outcome, success or the error text, comes
  // back through the future.
  auto attempt = std::async(std::launch::async, [&] {
    try {
      client.connect({"127.0.0.1", silent.local_endpoint().port(), certificates_.ca_file});
      return std::string("connected");
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  });
  while (attempt.wait_for(10ms) != std::future_status::ready) client.disconnect();
  // The attempt ends with a runtime_error whose text contains 'stopped'.
  EXPECT_NE(attempt.get().find("stopped"), std::string::npos);
  EXPECT_EQ(happenings_.connects(), 0);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> server_names;  // in the server's certificate
  bool other_authority;                    // the client trusts a different one
  const char* host;
  bool refuse_namespace;
  const char* ca_file;  // nullptr: the authority's file
  const char* description;
};

class SocketIoRefusalTest : public SocketIoClientTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SocketIoRefusalTest, FailsWithAClearDescription) {
  const RefusalCase& c = GetParam();
  // Replaces the default certificates with ones carrying exactly server_names, made before the
  // server starts so it serves them.
  certificates_ = testing::make_test_certificates(dir_.path(), "named", c.server_names);
  start_server();
  // With refuse on, the server turns down the namespace connection and the client reports the
  // server's reason.
  if (c.refuse_namespace) server_->command({{"cmd", "refuse"}, {"on", true}});
  SocketIoEndpoint target{c.host, server_->port(), certificates_.ca_file};
  // A second authority, unrelated to the server's certificate, replaces the one the client trusts.
  if (c.other_authority) target.ca_file = testing::make_test_certificates(dir_.path(), "other").ca_file;
  if (c.ca_file != nullptr) target.ca_file = c.ca_file;
  SocketIoClient client(quick_reconnection());
  happenings_.attach(client, {});
  try {
    client.connect(target);
    FAIL() << "connected";
  } catch (const std::runtime_error& e) {
    // Each description only has to appear in the message, so paired cases check the host part and
    // the reason part separately.
    EXPECT_NE(std::string(e.what()).find(c.description), std::string::npos) << e.what();
  }
  EXPECT_EQ(happenings_.connects(), 0);
  // A refusal leaves no connection on either side.
  EXPECT_EQ(server_->count("connected"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SocketIoRefusalTest,
    ::testing::Values(
        RefusalCase{"UntrustedAuthority", {"IP:127.0.0.1"}, true, "127.0.0.1", false, nullptr,
                    "the certificate of 127.0.0.1:"},
        RefusalCase{"UntrustedAuthorityReason", {"IP:127.0.0.1"}, true, "127.0.0.1", false, nullptr,
                    "is not trusted: unable to get local issuer certificate"},
        RefusalCase{"SystemAuthoritiesOnly", {"IP:127.0.0.1"}, false, "127.0.0.1", false, "", "is not trusted"},
        RefusalCase{"WrongAddress", {"DNS:localhost", "IP:127.0.0.2"}, false, "127.0.0.1", false, nullptr,
                    "is not trusted: IP address mismatch"},
        RefusalCase{"WrongName", {"DNS:scores.lake", "IP:127.0.0.1"}, false, "localhost", false, nullptr,
                    "the certificate of localhost:"},
        RefusalCase{"WrongNameReason", {"DNS:scores.lake", "IP:127.0.0.1"}, false, "localhost", false, nullptr,
                    "is not trusted: hostname mismatch"},
        RefusalCase{"MissingAuthorityFile", {"IP:127.0.0.1"}, false, "127.0.0.1", false, "missing-ca.pem",
                    "cannot read the CA file 'missing-ca.pem'"},
        RefusalCase{"NamespaceRefused", {"IP:127.0.0.1"}, false, "127.0.0.1", true, nullptr,
                    "the scoring service refused the connection: Not authorized"}),
    testing::CaseName());

TEST_F(SocketIoClientTest, TrustsTheAuthorityForAHostName) {
  start_server();
  SocketIoClient client(quick_reconnection());
  happenings_.attach(client, {});
  client.connect({"localhost", server_->port(), certificates_.ca_file});
  EXPECT_TRUE(happenings_.wait_connects(1));
}

TEST_F(SocketIoClientTest, NothingListening) {
  start_server();
  const unsigned short port = server_->port();
  server_.reset();
  SocketIoClient client(quick_reconnection());
  try {
    client.connect({"127.0.0.1", port, certificates_.ca_file});
    FAIL() << "connected";
  } catch (const std::runtime_error& e) {
    // The whole message is fixed: the host, the port and the system's reason.
    EXPECT_EQ(std::string(e.what()), "connect to 127.0.0.1:" + std::to_string(port) + " failed: Connection refused");
  }
}

}  // namespace
}  // namespace tamsel
