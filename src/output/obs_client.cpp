/*
 * Performs one obs-websocket request from start to finish. obs_request opens a session; exchange
 * reads the Hello, sends Identify, waits for the reply, sends the request and reads frames until
 * its answer arrives; then the session is closed. ObsSession wraps a Beast WebSocket over TCP and
 * runs each asynchronous operation to completion on its own io_context, with the socket's expiry
 * set to the step's deadline so a stalled step ends in a timeout. Each failure becomes an
 * ObsFailure naming the step. After a failure, the session closes quietly and the first failure
 * propagates.
 */
#include "output/obs_client.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <string>

#include "core/render.h"
#include "output/obs_protocol.h"

namespace tamsel {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// How long a step may still take, and the whole allowance for its failure text.
struct StepLimit {
  // An absolute point in time, fixed when the limit is made.
  Clock::time_point deadline;
  // Kept only for the "timed out after N ms" text.
  std::chrono::milliseconds allowance;
};

// The clock starts at this call, so one limit shared by a send and its receive, as Identify and
// the request do, covers both together.
StepLimit within(std::chrono::milliseconds allowance) { return {Clock::now() + allowance, allowance}; }

std::string next_request_id() {
  // One counter for the whole process: the first request is "tamsel-1", and ids never repeat
  // within a run.
  static std::atomic<unsigned long long> counter{0};
  return "tamsel-" + text_form(Json(++counter));
}

// Synchronous for its caller, but every operation runs asynchronously on a
// private io_context under a deadline, because Asio's blocking calls never time out.
class ObsSession {
 public:
  explicit ObsSession(const ObsConnection& connection) : connection_(connection), ws_(io_) {}

  void open() {
    const std::string port = text_form(Json(connection_.port));
    const std::string step = "connect to " + connection_.host + ":" + port;
    // The limit is taken before resolving, so time spent resolving counts against the connect
    // allowance.
    const StepLimit limit = within(connection_.connect_timeout);
    beast::error_code error;
    const auto endpoints = tcp::resolver(io_).resolve(connection_.host, port, error);
    if (error) throw ObsFailure(step + " failed: " + error.message());
    await(step, limit, [&](auto handler) { beast::get_lowest_layer(ws_).async_connect(endpoints, handler); });

    // Adds the obswebsocket.json subprotocol header to the upgrade request; it must be set before
    // the handshake below.
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
    }));
    const std::string host = connection_.host + ":" + port;
    await("WebSocket upgrade", within(connection_.handshake_timeout),
          [&](auto handler) { ws_.async_handshake(host, "/", handler); });
    // Outgoing frames are text frames, since every message is JSON text.
    ws_.text(true);
  }

  Json receive(std::string_view step, const StepLimit& limit) {
    // Cleared so that each parse sees exactly one message, with nothing left over from the
    // previous read.
    buffer_.clear();
    await(step, limit, [&](auto handler) { ws_.async_read(buffer_, handler); });
    return parse_obs_frame(beast::buffers_to_string(buffer_.data()), step);
  }

  void send(const Json& message, std::string_view step, const StepLimit& limit) {
    const std::string text = message.dump();
    // `text` outlives the write because await runs the io_context until the write's handler has
    // run.
    await(step, limit, [&](auto handler) { ws_.async_write(net::buffer(text), handler); });
  }

  void close() {
    await("close", within(connection_.handshake_timeout),
          [&](auto handler) { ws_.async_close(websocket::close_code::normal, handler); });
  }

  // After a failure: closes what is still open, keeping quiet about it.
  void close_after_failure() {
    // Nothing to close when the connect or upgrade never succeeded, or when OBS already closed the
    // stream.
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
    // Starts as an error, so if run() returns without the handler having run, the step still
    // throws.
    beast::error_code result = net::error::would_block;
    // At the deadline the pending operation fails with beast::error::timeout, which failure()
    // turns into the "timed out" text.
    beast::get_lowest_layer(ws_).expires_at(limit.deadline);
    start([&result](beast::error_code error, auto&&...) { result = error; });
    // run() returned when the previous step ran out of work; without restart() it would return at
    // once.
    io_.restart();
    io_.run();
    // Clears the expiry, so a deadline that has passed cannot cut short the next step before that
    // step sets its own.
    beast::get_lowest_layer(ws_).expires_never();
    if (result) throw failure(step, limit, result);
  }

  ObsFailure failure(std::string_view step, const StepLimit& limit, const beast::error_code& error) const {
    const std::string name(step);
    // For example, an allowance of 5000 ms on the Hello step reads "Hello timed out after 5000
    // ms".
    if (error == beast::error::timeout) {
      return ObsFailure(name + " timed out after " + text_form(Json(limit.allowance.count())) + " ms");
    }
    // OBS sent a close frame; its code and reason are what OBS gives as the cause.
    if (error == websocket::error::closed) {
      const websocket::close_reason& reason = ws_.reason();
      return ObsFailure("OBS closed the connection during " + name + " with code " +
                        text_form(Json(static_cast<int>(reason.code))) + ": " + std::string(reason.reason.data(), reason.reason.size()));
    }
    // All three mean the peer went away without a close frame.
    if (error == net::error::eof || error == beast::http::error::end_of_stream ||
        error == net::error::connection_reset) {
      return ObsFailure("OBS dropped the connection during " + name);
    }
    return ObsFailure(name + " failed: " + error.message());
  }

  // A reference: the ObsConnection must outlive the session.
  const ObsConnection& connection_;
  net::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
};

// Handshake and request on an open session; the response's data.
Json exchange(ObsSession& session, std::string_view request_type, const Json& request_data) {
  const ObsConnection& connection = session.connection();
  const Json hello = session.receive("Hello", within(connection.handshake_timeout));
  const Json identify = identify_message(obs_frame_data(hello, OBS_OP_HELLO, "Hello"), connection.password);
  // Send and receive share this limit, so together they get one handshake_timeout.
  const StepLimit identify_limit = within(connection.handshake_timeout);
  session.send(identify, "Identify", identify_limit);
  obs_frame_data(session.receive("Identify", identify_limit), OBS_OP_IDENTIFIED, "Identify");

  const std::string request_id = next_request_id();
  const StepLimit response_limit = within(connection.response_timeout);
  // The request type doubles as the step name in failure texts.
  session.send(request_message(request_type, request_id, request_data), request_type, response_limit);
  Json response = session.receive(request_type, response_limit);
  // Anything else (an event, another request's answer) is not ours.
  while (!is_response_to(response, request_id)) response = session.receive(request_type, response_limit);
  return response_data(response, request_type);
}

}  // namespace

Json obs_request(const ObsConnection& connection, std::string_view request_type, const Json& request_data) {
  ObsSession session(connection);
  try {
    session.open();
    Json data = exchange(session, request_type, request_data);
    // Closing stays inside the try, so a failed close is reported like any other step.
    session.close();
    return data;
  } catch (...) {
    session.close_after_failure();
    // Rethrows the original exception after the quiet close.
    throw;
  }
}

}  // namespace tamsel
