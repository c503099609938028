// A Socket.IO session over a scripted link: the handshake and its refusals,
// pings, acks, events, and every way a session ends.
#include <gtest/gtest.h>

#include <deque>

#include "support/case_name.h"
#include "intake/socketio_session.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;

// An Engine.IO open packet (type 0) whose handshake sets a 25000 ms ping interval and a 20000 ms
// ping timeout.
const char* const OPEN = R"(0{"sid":"s","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})";
// An Engine.IO message ('4') carrying a Socket.IO connect ('0') with a sid: the reply that admits
// the client to the default namespace.
const char* const JOINED = R"(40{"sid":"x"})";

// When failure is set, reading this frame throws a LinkError of that kind instead of returning
// data.
struct ScriptFrame {
  std::string data;
  bool binary = false;
  std::optional<LinkFailure> failure;
};

ScriptFrame text(std::string data) { return {std::move(data), false, std::nullopt}; }
ScriptFrame binary(std::string data) { return {std::move(data), true, std::nullopt}; }
ScriptFrame failure(LinkFailure kind) { return {"", false, kind}; }

// What the session did to its link.
struct LinkRecord {
  // Every write in order, the timeout given to each read, and the last text passed to close;
  // closed_with stays empty when close is never called.
  std::vector<std::string> writes;
  std::vector<std::chrono::milliseconds> read_timeouts;
  std::optional<std::string> closed_with;
};

// Plays the script one frame per read. Once the frames run out it throws a closed LinkError
// reading "the end of the script", which is the end reason many cases expect. Opening and
// interrupting do nothing.
class ScriptedLink : public SocketIoLink {
 public:
  ScriptedLink(std::vector<ScriptFrame> script, LinkRecord& record)
      : script_(script.begin(), script.end()), record_(record) {}
  void open(const SocketIoEndpoint&, std::chrono::milliseconds) override {}
  LinkFrame read(std::chrono::milliseconds timeout) override {
    record_.read_timeouts.push_back(timeout);
    if (script_.empty()) throw LinkError(LinkFailure::closed, "the end of the script");
    const ScriptFrame frame = script_.front();
    script_.pop_front();
    if (frame.failure) throw LinkError(*frame.failure, "the script failed the link");
    return {frame.data, frame.binary};
  }
  void write(std::string_view data, std::chrono::milliseconds) override { record_.writes.emplace_back(data); }
  void close(std::string_view last_text, std::chrono::milliseconds) noexcept override {
    record_.closed_with = std::string(last_text);
  }
  void interrupt(std::string) override {}

 private:
  std::deque<ScriptFrame> script_;
  LinkRecord& record_;
};

// frames follow OPEN and JOINED; writes follow the "40" sent while joining; reason only needs to
// appear somewhere within the end reason.
struct SessionCase {
  const char* name;
  std::vector<ScriptFrame> frames;  // after the open and joined packets
  std::vector<std::string> writes;  // after the namespace connection "40"
  std::vector<std::string> events;  // name and arguments as JSON
  const char* reason;
  bool reconnect;
  // An empty string means the link was closed without a last text; "41" means a Socket.IO
  // disconnect was sent as the goodbye.
  std::optional<std::string> closed_with;  // nothing: the broken link is dropped
};

class SocketIoSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SocketIoSessionTest, RunsTheScript) {
  const SessionCase& c = GetParam();
  std::vector<ScriptFrame> script{text(OPEN), text(JOINED)};
  script.insert(script.end(), c.frames.begin(), c.frames.end());
  LinkRecord record;
  std::vector<std::string> events;
  SessionEnd end;
  {
    SocketIoSession session(std::make_unique<ScriptedLink>(script, record));
    session.join();
    EXPECT_EQ(session.settings().ping_interval, 25000ms);
    end = session.run([&](const SocketIoEvent& event) { events.push_back(event.name + " " + Json(event.args).dump()); });
  }
  std::vector<std::string> writes{"40"};
  writes.insert(writes.end(), c.writes.begin(), c.writes.end());
  EXPECT_EQ(record.writes, writes);
  EXPECT_EQ(events, c.events);
  // The reason only has to contain the case's text, so short fragments such as "script" are
  // enough.
  EXPECT_NE(end.reason.find(c.reason), std::string::npos) << end.reason;
  EXPECT_EQ(end.reconnect, c.reconnect);
  EXPECT_EQ(record.closed_with, c.closed_with);
  // No read may wait longer than 45000 ms, the ping interval plus the ping timeout (25000 +
  // 20000), the same figure the dead-link reason quotes.
  for (const auto timeout : record.read_timeouts) {
    EXPECT_GT(timeout, 0ms);
    EXPECT_LE(timeout, 45000ms);
  }
}

// Malformed packets ("42[]", "9", "42[1]", empty text) and binary events with their attachments
// are skipped without ending the session. An event with ack id 12 ("4212") is answered by
// "4312[]". A server "41" ends the session for good and drops later events. An Engine.IO close
// "1", a read timeout or a broken link ask for a reconnect. An interrupt does not reconnect and
// says goodbye with "41", and a broken link is dropped without a close.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SocketIoSessionTest,
    ::testing::Values(
        SessionCase{"PingsAnswered", {text("2"), text("2")}, {"3", "3"}, {}, "the end of the script", true, std::nullopt},
        SessionCase{"EventsInOrderMalformedSkipped",
                    {text(R"(42["message",{"a":1}])"), text("42[]"), text("9"), text("42[1]"), text(""),
                     text(R"(42["message",{"a":1},"tcp"])"), text(R"(42["boat_in"])")},
                    {},
                    {R"(message [{"a":1}])", R"(message [{"a":1},"tcp"])", "boat_in []"},
                    "the end of the script",
                    true,
                    std::nullopt},
        SessionCase{"AcksAnswered", {text(R"(4212["boat_out",1])")}, {"4312[]"}, {"boat_out [1]"}, "script", true,
                    std::nullopt},
        SessionCase{"OtherNamespacesIgnored", {text(R"(42/admin,["x"])"), text("41/admin,")}, {}, {}, "script", true,
                    std::nullopt},
        SessionCase{"BinaryEventsSkipped",
                    {text(R"(451-["bin",{"_placeholder":true,"num":0}])"), binary("\x01\x02"), text(R"(42["after"])")},
                    {},
                    {"after []"},
                    "script",
                    true,
                    std::nullopt},
        SessionCase{"ServerDisconnectEndsWithoutReconnecting", {text("41"), text(R"(42["late"])")}, {}, {},
                    "the scoring service ended the session", false, ""},
        SessionCase{"EngineCloseEndsAndReconnects", {text("1")}, {}, {}, "closed the Engine.IO session", true, "41"},
        SessionCase{"NoPingMeansADeadLink", {text("2"), failure(LinkFailure::timed_out)}, {"3"}, {},
                    "no ping from the scoring service within 45000 ms; the link is dead", true, std::nullopt},
        SessionCase{"InterruptSaysGoodbye", {failure(LinkFailure::interrupted)}, {}, {}, "failed the link", false,
                    "41"},
        SessionCase{"BrokenLinkDropped", {failure(LinkFailure::failed)}, {}, {}, "failed the link", true,
                    std::nullopt}),
    testing::CaseName());

// A ping that arrives before the namespace reply is answered during join itself, after the "40"
// already written.
TEST(SocketIoSessionTest, AnswersPingsWhileJoining) {
  LinkRecord record;
  SocketIoSession session(std::make_unique<ScriptedLink>(std::vector{text(OPEN), text("2"), text(JOINED)}, record));
  session.join();
  EXPECT_EQ(record.writes, (std::vector<std::string>{"40", "3"}));
}

struct RefusalCase {
  const char* name;
  std::vector<ScriptFrame> frames;
  const char* description;
};

class SocketIoHandshakeTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SocketIoHandshakeTest, FailsWithADescription) {
  LinkRecord record;
  // join must throw a LinkError whose message contains the case's description; joining
  // successfully fails the case.
  try {
    SocketIoSession session(std::make_unique<ScriptedLink>(GetParam().frames, record));
    session.join();
    FAIL() << "joined";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().description), std::string::npos) << e.what();
  }
}

// A first frame other than the open packet is quoted in the refusal. A connect_error's message
// field, a bare string or the whole data (shown as {'code': 3}) becomes the refusal text. Silence
// before or after the open packet is reported as no answer within a limit.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SocketIoHandshakeTest,
    ::testing::Values(
        RefusalCase{"NoOpenPacket", {text("40")}, "did not open an Engine.IO session; it sent '40'"},
        RefusalCase{"MalformedOpenPacket", {text(R"(0{"sid":1})")}, "did not open an Engine.IO session"},
        RefusalCase{"BinaryFirst", {binary(OPEN)}, "did not open an Engine.IO session"},
        RefusalCase{"Refused", {text(OPEN), text(R"(44{"message":"Not authorized"})")},
                    "the scoring service refused the connection: Not authorized"},
        RefusalCase{"RefusedWithText", {text(OPEN), text(R"(44"busy")")}, "refused the connection: busy"},
        RefusalCase{"RefusedWithoutMessage", {text(OPEN), text(R"(44{"code":3})")},
                    "refused the connection: {'code': 3}"},
        RefusalCase{"DisconnectedAtOnce", {text(OPEN), text("41")}, "the scoring service ended the session"},
        RefusalCase{"ClosedWhileJoining", {text(OPEN)}, "the end of the script"},
        RefusalCase{"Silent", {failure(LinkFailure::timed_out)}, "the scoring service did not answer within 20000 ms"},
        RefusalCase{"SilentAfterOpen", {text(OPEN), failure(LinkFailure::timed_out)}, "did not answer within"}),
    testing::CaseName());

}  // namespace
}  // namespace tamsel
