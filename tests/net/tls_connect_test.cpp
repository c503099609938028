// The WebSocket upgrade of the connect recipe against a TLS listener on
// loopback that accepts, declines or hangs up.
#include "net/tls_connect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "net/tls_client_context.h"
#include "peers/fake_tls_listener.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// One row per way the fake listener answers the client's upgrade request on its side of the
// accepted TLS socket; with no failure the upgrade must succeed, and http_status and description
// go unused.
struct UpgradeCase {
  const char* name;
  std::function<void(TlsSocket&)> answer;
  std::optional<NetFailureKind> failure;  // none: upgraded
  unsigned http_status;
  const char* description;  // how the failure begins; {port} stands for the port
};

void accepts(TlsSocket& socket) {
  beast::websocket::stream<TlsSocket&> websocket(socket);
  websocket.accept();
}

// Reads the upgrade request as plain HTTP and answers 403 Forbidden in HTTP/1.1 (version 11)
// instead of switching protocols; prepare_payload sets the Content-Length of the empty body.
void declines(TlsSocket& socket) {
  beast::flat_buffer buffer;
  BeastRequest request;
  http::read(socket, buffer, request);
  http::response<http::string_body> answer{http::status::forbidden, 11};
  answer.prepare_payload();
  http::write(socket, answer);
}

// Closes the TCP socket under the TLS layer without a TLS shutdown, so the client's wait for the
// upgrade answer ends in an error.
void hangs_up(TlsSocket& socket) { socket.next_layer().close(); }

class UpgradeTest : public ::testing::TestWithParam<UpgradeCase> {
 protected:
  TempWorkDir dir_;
};

TEST_P(UpgradeTest, SaysHowTheServerAnswered) {
  const UpgradeCase& c = GetParam();
  const TestCertificates server = make_test_certificates(dir_.path(), "server", {"IP:127.0.0.1"});
  FakeTlsListener listener(server, c.answer);
  const std::string port = std::to_string(listener.port());
  const std::string peer = "127.0.0.1:" + port;

  // The TLS connection is opened outside the try, so a failure while opening fails the test
  // instead of being matched against the row.
  DeadlineRunner runner;
  boost::asio::ssl::context context = verified_tls_context(server.ca_file);
  TlsStream stream(runner.context(), context);
  TlsWebSocket websocket(stream);
  const StepLimit limit = StepLimit::within(EVENT_WAIT_LIMIT);
  // Passed to each step together with the limit; it cancels the TCP socket under the TLS stream.
  const BreakOff break_off = [&] { beast::get_lowest_layer(stream).cancel(); };
  open_tls(runner, stream, "127.0.0.1", port, limit, break_off);
  try {
    upgrade_to_websocket(runner, websocket, peer, peer, "/", limit, break_off);
    EXPECT_FALSE(c.failure.has_value()) << "upgraded";
  } catch (const NetworkFailure& failure) {
    ASSERT_TRUE(c.failure.has_value()) << failure.what();
    EXPECT_EQ(failure.kind(), *c.failure);
    EXPECT_EQ(failure.http_status(), c.http_status);
    std::string expected = c.description;
    // For the Accepts row, whose empty description holds no {port}, the ASSERT_TRUE above returns
    // before this line, so find never yields npos here.
    expected.replace(expected.find("{port}"), 6, port);
    // rfind(expected, 0) == 0 checks only that the message starts with expected; for HangsUp the
    // rest is the system's reason, which varies.
    EXPECT_EQ(std::string(failure.what()).rfind(expected, 0), 0U) << failure.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UpgradeTest,
    ::testing::Values(UpgradeCase{"Accepts", accepts, std::nullopt, 0, ""},
                      UpgradeCase{"Declines", declines, NetFailureKind::declined, 403,
                                  "127.0.0.1:{port} declined the WebSocket upgrade (HTTP 403)"},
                      UpgradeCase{"HangsUp", hangs_up, NetFailureKind::failed, 0,
                                  "the WebSocket upgrade with 127.0.0.1:{port} failed: "}),
    CaseName());

}  // namespace
}  // namespace tamsel::testing
