// The recording time-out action against the fake recorder and a silent address.
#include "Toskar/utilities/hyperdeck_client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Toskar/hyperdeck_test_connectors.h"
#include "peers/fake_hyperdeck_server.h"

namespace tamsel {
namespace {

using testing::FakeHyperDeckServer;
using testing::RecordingConnector;
using testing::ScriptedConnector;
using testing::ScriptedSession;
using namespace std::chrono_literals;

// One run of the time-out action: whether the recorder answers, whether a log callback is passed,
// and the log lines, device lines and console text that must result.
struct TimeoutCase {
  const char* name;
  bool responsive;
  bool with_log;
  std::vector<std::string> log;
  std::vector<std::string> device_lines;
  std::string console;
};

class RecordingTimeout : public ::testing::TestWithParam<TimeoutCase> {};

// Console text of a run that reaches the recorder: the Try and Success lines, the handshake reply,
// then the stop reply. L:(8) is the length of the reply 200 ok with its CR and LF, which is eight
// bytes.
const char* const CONSOLE_OF_STOP =
    "Try: 127.0.0.1\nSuccess: 127.0.0.1\nstop True 127.0.0.1\n"
    "Protocol Response: 500 connection info:\r\nprotocol version: 1.18\r\nmodel: HyperDeck Studio\n"
    "Response: 200 ok\r\n L:(8) \n";

TEST_P(RecordingTimeout, StopsOnlyAnAnsweringRecorder) {
  const TimeoutCase& c = GetParam();
  FakeHyperDeckServer device;
  // Requests for the recorder's port 9993 go to the fake, or are refused for a silent recorder.
  RecordingConnector connector(c.responsive ? std::optional(device.port()) : std::nullopt);
  std::ostringstream console;
  const HyperDeckContext context = testing::quick_context(&connector, console, 5000ms);
  std::vector<std::string> log;
  const LogOperation log_operation = [&log](const std::string& message) { log.push_back(message); };

  // When with_log is false an empty LogOperation goes in, so the action must also run without a
  // callback. The answering case still expects the same device lines and console text.
  recording_timeout("127.0.0.1", c.with_log ? log_operation : LogOperation(), HYPERDECK_PORT, context);

  EXPECT_EQ(log, c.log);
  EXPECT_EQ(device.received(), c.device_lines);
  EXPECT_EQ(console.str(), c.console);
  // ASSERT ends the test here, so requests[0] below is never read from an empty vector.
  ASSERT_FALSE(connector.requests.empty());
  // The first connection uses one second, whatever reply wait the context carries (5000 ms here).
  EXPECT_EQ(connector.requests[0].timeout, 1000ms);
  // Every connection must target the recorder port, 9993. This holds even though the connector
  // sends answering runs to the fake's own port.
  for (const auto& request : connector.requests) EXPECT_EQ(request.port, 9993);
}

// A silent recorder gets only the Try line and, when a log is given, the skip message. The fake
// then receives nothing, so no stop command goes out.
INSTANTIATE_TEST_SUITE_P(Recorders, RecordingTimeout, ::testing::Values(
    TimeoutCase{"AnsweringWithLog", true, true, {"Acting on timeout for 127.0.0.1, got response 200 ok\r\n"},
                {"protocol version: 1.18", "stop"}, CONSOLE_OF_STOP},
    TimeoutCase{"AnsweringWithoutLog", true, false, {}, {"protocol version: 1.18", "stop"}, CONSOLE_OF_STOP},
    TimeoutCase{"SilentWithLog", false, true,
                {"Timeout: No response from 127.0.0.1 on port 9993, skipping stop command"}, {}, "Try: 127.0.0.1\n"},
    TimeoutCase{"SilentWithoutLog", false, false, {}, {}, "Try: 127.0.0.1\n"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A failing send must reach the caller as HyperDeckError. No log line may be written for it.
TEST(RecordingTimeoutFailure, ReachesTheCallerAndLogsNothing) {
  ScriptedSession session;
  session.send_fails = true;
  ScriptedConnector connector(session);
  std::ostringstream console;
  const HyperDeckContext context = testing::quick_context(&connector, console, 0ms);
  std::vector<std::string> log;
  EXPECT_THROW(recording_timeout(
                   "127.0.0.1", [&log](const std::string& message) { log.push_back(message); }, HYPERDECK_PORT,
                   context),
               HyperDeckError);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace tamsel
