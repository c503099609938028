/*
 * Tests how one OBS call fails. Each row drives send_text_to_obs or resize_leaderboard_background
 * against a FakeObsServer set up to lack the input, to expect another password, or to stop
 * answering at one protocol step. Once timestamps are stripped, the log file and the console must
 * each hold exactly one line, naming the call kind, the input and the cause. Neither output may
 * contain either password. The unreachable tests cover a refused TCP connect and a connect that
 * never completes; the latter is bounded by the connection's timeout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "output/obs/obs_fixture.h"
#include "output/obs/obs_update.h"

namespace tamsel {
namespace {

using testing::FakeObsOptions;
using testing::FakeObsServer;
using testing::ObsHang;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using tcp = boost::asio::ip::tcp;

// Which of the two calls a row makes.
enum class Call { text, resize };

// server.password is what the fake OBS expects and client_password is what the client sends; they
// differ in the wrong-password rows.
struct FailureCase {
  const char* name;
  FakeObsOptions server;
  std::string client_password;
  Call call;
  const char* input;
  const char* log_line;
  // Whether the client still had an open WebSocket to close properly.
  bool closes_with_1000;
};

// A fake OBS that wants the test password and stops answering at the given step.
FakeObsOptions hanging(ObsHang hang) { return FakeObsOptions{.password = OBS_TEST_PASSWORD, .hang = hang}; }

// Takes run and without_timestamps from ObsCallTest and its row from the parameter interface.
class ObsFailure : public ObsCallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ObsFailure, WritesOneLogLineNamingTheInputAndTheCauseAndNoSuccessLine) {
  const FailureCase& c = GetParam();
  FakeObsServer server(c.server);
  // Only a server that stops answering needs a short wait; the others answer at once.
  const ObsConnection answered = fake_obs_connection(server.port(), c.client_password);
  // impatient cuts every timeout to 1000 ms, which is the figure each hang row's expected line
  // names.
  const ObsConnection connection = c.server.hang == ObsHang::none ? answered : impatient(answered);
  const CallOutput output = run([&] {
    if (c.call == Call::text) {
      send_text_to_obs(connection, c.input, "Jane Doe", 48);
    } else {
      resize_leaderboard_background(connection, c.input, 3);
    }
  });
  // The whole output is compared with the one expected line plus LF, so any second line, including
  // a success line, fails the test.
  EXPECT_EQ(without_timestamps(output.log), std::string(c.log_line) + "\n");
  EXPECT_EQ(without_timestamps(output.console), std::string(c.log_line) + "\n");
  // Both passwords are searched for. An empty one is skipped, since every text contains the empty
  // string and the check would always fail.
  for (const std::string& secret : {c.server.password, c.client_password}) {
    if (secret.empty()) continue;
    EXPECT_THAT(output.console, Not(HasSubstr(secret)));
    EXPECT_THAT(output.log, Not(HasSubstr(secret)));
  }
  // PasswordAskedButNoneSet still expects code 1000: it fails on the client's side after Hello,
  // with its WebSocket open. WrongPassword and the hangs expect nothing here, as OBS closed first
  // or the handshake never finished.
  if (c.closes_with_1000) {
    EXPECT_THAT(server.client_close_codes(), ElementsAre(1000));
  }
}

// The hang rows name the step that ran out of time: upgrade, Hello, Identify, the SetInputSettings
// response, or the closing handshake. Even a close with no reply ends as a failure line.
INSTANTIATE_TEST_SUITE_P(
    Failures, ObsFailure,
    ::testing::Values(
        FailureCase{"UnknownTextInput", FakeObsOptions{.password = OBS_TEST_PASSWORD}, OBS_TEST_PASSWORD, Call::text,
                    "NoSuchInput",
                    "OBS text failed NoSuchInput: SetInputSettings failed with code 600: No source was found by the "
                    "name of `NoSuchInput`.",
                    true},
        FailureCase{"UnknownColourInput", FakeObsOptions{.password = OBS_TEST_PASSWORD}, OBS_TEST_PASSWORD,
                    Call::resize, "NoSuchPanel",
                    "OBS background resize failed NoSuchPanel: SetInputSettings failed with code 600: No source was "
                    "found by the name of `NoSuchPanel`.",
                    true},
        FailureCase{"WrongPassword", FakeObsOptions{.password = OBS_TEST_PASSWORD}, "wrongpass", Call::text,
                    TEXT_SOURCE_MID,
                    "OBS text failed MessageMid: OBS closed the connection during Identify with code 4009: "
                    "Authentication failed.",
                    false},
        FailureCase{"PasswordAskedButNoneSet", FakeObsOptions{.password = OBS_TEST_PASSWORD}, "", Call::text,
                    TEXT_SOURCE_MID,
                    "OBS text failed MessageMid: OBS asks for a password, but TAMSEL_OBS_PASSWORD is not set", true},
        FailureCase{"HangsBeforeUpgrade", hanging(ObsHang::before_upgrade), OBS_TEST_PASSWORD, Call::text,
                    TEXT_SOURCE_MID, "OBS text failed MessageMid: WebSocket upgrade timed out after 1000 ms", false},
        FailureCase{"HangsBeforeHello", hanging(ObsHang::before_hello), OBS_TEST_PASSWORD, Call::text,
                    TEXT_SOURCE_MID, "OBS text failed MessageMid: Hello timed out after 1000 ms", false},
        FailureCase{"HangsBeforeIdentified", hanging(ObsHang::before_identified), OBS_TEST_PASSWORD, Call::resize,
                    TEXT_SOURCE_BOARD_COLOR,
                    "OBS background resize failed MessageBoardColor: Identify timed out after 1000 ms", false},
        FailureCase{"HangsBeforeResponse", hanging(ObsHang::before_response), OBS_TEST_PASSWORD, Call::text,
                    TEXT_SOURCE_MID, "OBS text failed MessageMid: SetInputSettings timed out after 1000 ms", false},
        FailureCase{"NeverEchoesTheClose", hanging(ObsHang::before_close), OBS_TEST_PASSWORD, Call::text,
                    TEXT_SOURCE_MID, "OBS text failed MessageMid: close timed out after 1000 ms", false}),
    RowName());

using ObsUnreachable = ObsCallTest;

// Binds a free port and then closes the acceptor at the end of the inner block, so nothing listens
// there and a connect to it is refused.
TEST_F(ObsUnreachable, RefusedConnectionIsOneLogLine) {
  unsigned short port = 0;
  {
    boost::asio::io_context io;
    // Port 0 lets the operating system choose a free port; local_endpoint reads back which one it
    // chose.
    tcp::acceptor closed_again(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    port = closed_again.local_endpoint().port();
  }
  // The default timeouts are kept, since a refused connect fails at once.
  const CallOutput output = run([&] { send_text_to_obs(fake_obs_connection(port), TEXT_SOURCE_EVENT, "E1", 36); });
  EXPECT_EQ(without_timestamps(output.log), "OBS text failed MessageEvent: connect to 127.0.0.1:" +
                                                std::to_string(port) + " failed: Connection refused\n");
}

TEST_F(ObsUnreachable, ConnectThatNeverCompletesIsBounded) {
  // A listener that never accepts, its queue already full: the next connect waits for ever.
  boost::asio::io_context io;
  tcp::acceptor full(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  full.listen(0);
  tcp::socket queued(io);
  // queued is connected but never accepted, so together with listen(0) it holds the listener's
  // queue and the client's connect gets no answer.
  queued.connect(full.local_endpoint());
  const unsigned short port = full.local_endpoint().port();
  // impatient bounds the connect at 1000 ms, the figure in the expected line.
  const CallOutput output =
      run([&] { send_text_to_obs(impatient(fake_obs_connection(port)), TEXT_SOURCE_EVENT, "E1", 36); });
  EXPECT_EQ(without_timestamps(output.log), "OBS text failed MessageEvent: connect to 127.0.0.1:" +
                                                std::to_string(port) + " timed out after 1000 ms\n");
}

}  // namespace
}  // namespace tamsel
