#include "output/obs/obs_client.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <string>

#include "core/render.h"
#include "net/deadline_runner.h"
#include "net/tcp_no_delay.h"
#include "net/host_lookup.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

// Whole frames up to this size leave in one write.
constexpr std::size_t OBS_WRITE_BUFFER_BYTES = 64 * 1024;

std::string next_request_id() {
  static std::atomic<unsigned long long> counter{0};
  return "tamsel-" + text_form(Json(++counter));
}

// Synchronous for its caller, but every step runs on the session's deadline runner.
class ObsSession {
 public:
  explicit ObsSession(const ObsConnection& connection) : connection_(connection), ws_(runner_.context()) {}

  void open() {
    const std::string port = text_form(Json(connection_.port));
    const std::string step = "connect to " + connection_.host + ":" + port;
    // The look-up and the connection share one allowance.
    const StepLimit limit = StepLimit::within(connection_.connect_timeout);
    Endpoints endpoints;
    try {
      endpoints = look_up_host(runner_, connection_.host, port, limit);
    } catch (const NetworkFailure& failure) {
      throw network_failure(failure);
    }
    await(step, limit, [&](auto handler) { beast::get_lowest_layer(ws_).async_connect(endpoints, handler); });
    send_without_delay(beast::get_lowest_layer(ws_).socket());

    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
    }));
    const std::string host = connection_.host + ":" + port;
    await("WebSocket upgrade", StepLimit::within(connection_.handshake_timeout),
          [&](auto handler) { ws_.async_handshake(host, "/", handler); });
    ws_.text(true);
    // A large text (a board of a thousand skiers, 29 KB) goes out as one
    // frame in one write: in 4 KiB fragments, each sent on its own, OBS
    // woke up for every piece.
    ws_.auto_fragment(false);
    ws_.write_buffer_bytes(OBS_WRITE_BUFFER_BYTES);
  }

  Json receive(std::string_view step, const StepLimit& limit) {
    buffer_.clear();
    await(step, limit, [&](auto handler) { ws_.async_read(buffer_, handler); });
    return parse_obs_frame(beast::buffers_to_string(buffer_.data()), step);
  }

  void send(const Json& message, std::string_view step, const StepLimit& limit) {
    const std::string text = message.dump();
    await(step, limit, [&](auto handler) { ws_.async_write(net::buffer(text), handler); });
  }

  void close() {
    await("close", StepLimit::within(connection_.handshake_timeout),
          [&](auto handler) { ws_.async_close(websocket::close_code::normal, handler); });
  }

  // After a failure: closes what is still open, keeping quiet about it.
  void close_after_failure() {
    if (!ws_.is_open()) return;
    try {
      close();
    } catch (const ObsFailure&) {
      // The first failure is the one worth reporting.
    }
  }

  const ObsConnection& connection() const { return connection_; }

 private:
  template <class Start>
  void await(std::string_view step, const StepLimit& limit, Start&& start) {
    // A step given up leaves the session unusable: its socket is closed.
    const StepOutcome outcome =
        runner_.run(limit, std::forward<Start>(start), [this] { beast::get_lowest_layer(ws_).close(); });
    if (!outcome.succeeded()) throw failure(step, limit, outcome);
  }

  ObsFailure failure(std::string_view step, const StepLimit& limit, const StepOutcome& outcome) const {
    const std::string name(step);
    const beast::error_code& error = outcome.error;
    if (outcome.end == StepOutcome::End::completed && error == websocket::error::closed) {
      const websocket::close_reason& reason = ws_.reason();
      const int code = static_cast<int>(reason.code);
      return ObsFailure("OBS closed the connection during " + name + " with code " + text_form(Json(code)) + ": " +
                            std::string(reason.reason.data(), reason.reason.size()),
                        code == OBS_CLOSE_AUTHENTICATION_FAILED ? ObsFailureKind::password_refused
                                                                : ObsFailureKind::unreachable);
    }
    if (outcome.end == StepOutcome::End::completed &&
        (error == net::error::eof || error == beast::http::error::end_of_stream ||
         error == net::error::connection_reset)) {
      return ObsFailure("OBS dropped the connection during " + name);
    }
    return network_failure(step_failure(name, outcome, limit));
  }

  static ObsFailure network_failure(const NetworkFailure& failure) {
    return ObsFailure(failure.what(), failure.kind() == NetFailureKind::timed_out ? ObsFailureKind::timed_out
                                                                                 : ObsFailureKind::unreachable);
  }

  const ObsConnection& connection_;
  DeadlineRunner runner_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
};

// Hello, Identify, Identified on an open session.
void identify(ObsSession& session) {
  const ObsConnection& connection = session.connection();
  const Json hello = session.receive("Hello", StepLimit::within(connection.handshake_timeout));
  const Json message = identify_message(obs_frame_data(hello, OBS_OP_HELLO, "Hello"), connection.password);
  const StepLimit identify_limit = StepLimit::within(connection.handshake_timeout);
  session.send(message, "Identify", identify_limit);
  obs_frame_data(session.receive("Identify", identify_limit), OBS_OP_IDENTIFIED, "Identify");
}

// One request on an identified session; the response's data.
Json exchange(ObsSession& session, const ObsRequest& request) {
  const std::string request_id = next_request_id();
  const StepLimit response_limit = StepLimit::within(session.connection().response_timeout);
  session.send(request_message(request.type, request_id, request.data), request.type, response_limit);
  Json response = session.receive(request.type, response_limit);
  // Anything else (an event, another request's answer) is not ours.
  while (!is_response_to(response, request_id)) response = session.receive(request.type, response_limit);
  return response_data(response, request.type);
}

// Runs `body` on an open session and closes it, also after a failure.
template <class Body>
auto on_session(const ObsConnection& connection, Body&& body) {
  ObsSession session(connection);
  try {
    session.open();
    auto result = body(session);
    session.close();
    return result;
  } catch (...) {
    session.close_after_failure();
    throw;
  }
}

}  // namespace

void obs_check(const ObsConnection& connection) {
  on_session(connection, [](ObsSession& session) {
    identify(session);
    return true;
  });
}

std::vector<Json> obs_requests(const ObsConnection& connection, const std::vector<ObsRequest>& requests) {
  return on_session(connection, [&](ObsSession& session) {
    identify(session);
    std::vector<Json> answers;
    answers.reserve(requests.size());
    for (const ObsRequest& request : requests) answers.push_back(exchange(session, request));
    return answers;
  });
}

Json obs_request(const ObsConnection& connection, std::string_view request_type, const Json& request_data) {
  return obs_requests(connection, {ObsRequest{std::string(request_type), request_data}}).front();
}

}  // namespace tamsel
