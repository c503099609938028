#include "output/obs/obs_session.h"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/render.h"
#include "net/deadline_runner.h"
#include "net/host_lookup.h"
#include "net/tcp_no_delay.h"

namespace tamsel {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using ErrorCode = beast::error_code;
using StepHandler = std::function<void(const ErrorCode&)>;

// Whole frames up to this size leave in one write.
constexpr std::size_t OBS_WRITE_BUFFER_BYTES = 64 * 1024;

std::string next_request_id() {
  static std::atomic<unsigned long long> counter{0};
  return "tamsel-" + text_form(Json(++counter));
}

ObsFailure network_failure(const NetworkFailure& failure) {
  return ObsFailure(failure.what(), failure.kind() == NetFailureKind::timed_out ? ObsFailureKind::timed_out
                                                                               : ObsFailureKind::unreachable);
}

}  // namespace

// Synchronous for its caller, but every step runs on the session's deadline
// runner. Once identified, one read is always under way: it takes OBS's next
// frame, and the pong of a ping, which Beast hands over only while it reads.
class ObsSession::Stream {
 public:
  explicit Stream(ObsConnection connection) : connection_(std::move(connection)), ws_(runner_.context()) {}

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
    await(step, limit, [&](const StepHandler& handler) {
      beast::get_lowest_layer(ws_).async_connect(endpoints, [handler](const ErrorCode& error, auto&&) {
        handler(error);
      });
    });
    send_without_delay(beast::get_lowest_layer(ws_).socket());

    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
    }));
    const std::string host = connection_.host + ":" + port;
    await("WebSocket upgrade", StepLimit::within(connection_.handshake_timeout),
          [&](const StepHandler& handler) { ws_.async_handshake(host, "/", handler); });
    ws_.text(true);
    // A large text (a board of a thousand skiers, 29 KB) goes out as one
    // frame in one write: in 4 KiB fragments, each sent on its own, OBS
    // woke up for every piece.
    ws_.auto_fragment(false);
    ws_.write_buffer_bytes(OBS_WRITE_BUFFER_BYTES);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) pong_seen_ = true;
      finish_ping({});
    });
    identify();
    identified_ = true;
  }

  bool is_open() const { return identified_ && !broken_ && ws_.is_open(); }

  ObsOutcome send(const ObsRequest& request) {
    const std::string request_id = next_request_id();
    const StepLimit limit = StepLimit::within(connection_.response_timeout);
    write(request_message(request.type, request_id, request.data), request.type, limit);
    return request_outcome(answer(request_id, OBS_OP_REQUEST_RESPONSE, request.type, limit).at("d"), request.type);
  }

  std::vector<ObsOutcome> send_batch(const std::vector<ObsRequest>& requests) {
    const std::string batch_id = next_request_id();
    const StepLimit limit = StepLimit::within(connection_.response_timeout);
    write(request_batch_message(batch_id, requests), "RequestBatch", limit);
    return batch_outcomes(answer(batch_id, OBS_OP_REQUEST_BATCH_RESPONSE, "RequestBatch", limit), requests);
  }

  void ping() {
    // A frame that no step asked for (an event) is passed over, so that the
    // read goes on to the pong.
    if (arrived_ && !*arrived_) {
      arrived_.reset();
      buffer_.consume(buffer_.size());
    }
    keep_reading();
    pong_seen_ = ping_written_ = false;
    await("Ping", StepLimit::within(connection_.response_timeout), [this](const StepHandler& handler) {
      if (arrived_) {
        // The read failed already: OBS closed or dropped the connection.
        net::post(runner_.context(), [handler, error = *arrived_] { handler(error); });
        return;
      }
      ping_waiter_ = handler;
      ws_.async_ping({}, [this](const ErrorCode& error) {
        ping_written_ = true;
        finish_ping(error);
      });
    });
  }

  void close() {
    await("close", StepLimit::within(connection_.handshake_timeout),
          [&](const StepHandler& handler) { ws_.async_close(websocket::close_code::normal, handler); });
    identified_ = false;
  }

  void close_quietly() {
    if (!ws_.is_open()) return;
    try {
      close();
    } catch (const ObsFailure&) {
      // The first failure is the one worth reporting.
    }
  }

  const ObsConnection& connection() const { return connection_; }

 private:
  // Hello, Identify, Identified.
  void identify() {
    const Json hello = receive("Hello", StepLimit::within(connection_.handshake_timeout));
    const Json message = identify_message(obs_frame_data(hello, OBS_OP_HELLO, "Hello"), connection_.password);
    const StepLimit identify_limit = StepLimit::within(connection_.handshake_timeout);
    write(message, "Identify", identify_limit);
    obs_frame_data(receive("Identify", identify_limit), OBS_OP_IDENTIFIED, "Identify");
  }

  // The frame that answers `request_id`; anything else (an event, another
  // request's answer) is not ours.
  Json answer(const std::string& request_id, int op, std::string_view step, const StepLimit& limit) {
    Json response = receive(step, limit);
    while (!is_response_to(response, request_id, op)) response = receive(step, limit);
    return response;
  }

  void write(const Json& message, std::string_view step, const StepLimit& limit) {
    const std::string text = message.dump();
    await(step, limit, [&](const StepHandler& handler) {
      ws_.async_write(net::buffer(text), [handler](const ErrorCode& error, std::size_t) { handler(error); });
    });
  }

  Json receive(std::string_view step, const StepLimit& limit) {
    keep_reading();
    await(step, limit, [this](const StepHandler& handler) {
      if (!arrived_) {
        frame_waiter_ = handler;
        return;
      }
      net::post(runner_.context(), [handler, error = *arrived_] { handler(error); });
    });
    arrived_.reset();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    return parse_obs_frame(text, step);
  }

  // Starts the read of the next frame unless one is under way or has arrived.
  void keep_reading() {
    if (reading_ || arrived_) return;
    reading_ = true;
    ws_.async_read(buffer_, [this](const ErrorCode& error, std::size_t) {
      reading_ = false;
      arrived_ = error;
      if (frame_waiter_) std::exchange(frame_waiter_, nullptr)(error);
      // A ping waits for its pong in vain once the read has failed.
      if (error) finish_ping(error);
    });
  }

  // The ping is answered once it is written and its pong came, or failed.
  void finish_ping(const ErrorCode& error) {
    if (!ping_waiter_ || (!error && !(pong_seen_ && ping_written_))) return;
    std::exchange(ping_waiter_, nullptr)(error);
  }

  template <class Start>
  void await(std::string_view step, const StepLimit& limit, Start&& start) {
    // A step given up leaves the session unusable: its socket is closed.
    const StepOutcome outcome =
        runner_.run(limit, std::forward<Start>(start), [this] { beast::get_lowest_layer(ws_).close(); });
    // The step's handler lives no longer than the step.
    frame_waiter_ = nullptr;
    ping_waiter_ = nullptr;
    if (!outcome.succeeded()) {
      broken_ = true;
      throw failure(step, limit, outcome);
    }
  }

  ObsFailure failure(std::string_view step, const StepLimit& limit, const StepOutcome& outcome) const {
    const std::string name(step);
    const ErrorCode& error = outcome.error;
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

  const ObsConnection connection_;
  DeadlineRunner runner_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  bool identified_ = false;
  bool broken_ = false;
  // The read under way, and what it got when no step was waiting for it.
  bool reading_ = false;
  std::optional<ErrorCode> arrived_;
  // The step waiting for the next frame, or for a ping's pong.
  StepHandler frame_waiter_;
  StepHandler ping_waiter_;
  bool pong_seen_ = false;
  bool ping_written_ = false;
};

ObsSession::ObsSession(ObsConnection connection) : stream_(std::make_unique<Stream>(std::move(connection))) {}

ObsSession::~ObsSession() { stream_->close_quietly(); }

void ObsSession::open() { stream_->open(); }

bool ObsSession::is_open() const { return stream_->is_open(); }

ObsOutcome ObsSession::send(const ObsRequest& request) { return stream_->send(request); }

std::vector<ObsOutcome> ObsSession::send_batch(const std::vector<ObsRequest>& requests) {
  return stream_->send_batch(requests);
}

void ObsSession::ping() { stream_->ping(); }

void ObsSession::close() { stream_->close(); }

void ObsSession::close_quietly() { stream_->close_quietly(); }

const ObsConnection& ObsSession::connection() const { return stream_->connection(); }

Json obs_response(ObsSession& session, const ObsRequest& request) {
  ObsOutcome outcome = session.send(request);
  if (outcome.refusal) throw *outcome.refusal;
  return std::move(outcome.data);
}

}  // namespace tamsel
