// The one file of the Socket.IO client that uses Beast: the verified TLS
// WebSocket. Every step runs on the link's deadline runner, so a time-out or
// an interrupt can break it off.
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "core/json.h"
#include "core/render.h"
#include "intake/socketio_link.h"
#include "net/deadline_runner.h"
#include "net/tls_client_context.h"
#include "net/tls_connect.h"

namespace tamsel {

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// The request target of the WebSocket upgrade: Engine.IO protocol 4 on its WebSocket transport,
// under the conventional Socket.IO path.
const char* const SOCKETIO_TARGET = "/socket.io/?EIO=4&transport=websocket";

// Keeps time-outs and interrupts as they are; refused, declined and failed all become
// LinkFailure::failed, with the network layer's text unchanged.
LinkError link_error(const NetworkFailure& failure) {
  switch (failure.kind()) {
    case NetFailureKind::timed_out:
      return {LinkFailure::timed_out, failure.what()};
    case NetFailureKind::interrupted:
      return {LinkFailure::interrupted, failure.what()};
    case NetFailureKind::refused:
    case NetFailureKind::declined:
    case NetFailureKind::failed:
      break;
  }
  return {LinkFailure::failed, failure.what()};
}

class WebSocketLink final : public SocketIoLink {
 public:
  // Builds a fresh TLS context, stream and WebSocket on every call, and gives the TLS connection
  // and the upgrade one shared limit, so both together fit in `timeout`.
  void open(const SocketIoEndpoint& endpoint, std::chrono::milliseconds timeout) override {
    check_not_interrupted();
    try {
      const StepLimit limit = StepLimit::within(timeout);
      peer_ = endpoint.host + ":" + text_form(Json(endpoint.port));
      // ws_ refers to *stream_, which is built on *tls_, so they are dropped in that order and
      // rebuilt in the reverse one.
      ws_.reset();
      stream_.reset();
      tls_.emplace(verified_tls_context(endpoint.ca_file));
      stream_.emplace(runner_.context(), *tls_);
      ws_.emplace(*stream_);
      const BreakOff break_off_steps = [this] { break_off(); };
      open_tls(runner_, *stream_, endpoint.host, std::to_string(endpoint.port), limit, break_off_steps);
      upgrade_to_websocket(runner_, *ws_, peer_, peer_, SOCKETIO_TARGET, limit, break_off_steps);
      ws_->read_message_max(MAX_MESSAGE_BYTES);
    } catch (const NetworkFailure& failure) {
      // An interrupt outranks whatever failure the step reported. A declined upgrade comes next
      // and carries the HTTP status. Anything else is mapped by link_error.
      check_not_interrupted();
      if (failure.kind() == NetFailureKind::declined) {
        throw LinkError(LinkFailure::failed, "the scoring service at " + endpoint.host +
                                                 " declined the WebSocket with HTTP status " +
                                                 text_form(Json(failure.http_status())));
      }
      throw link_error(failure);
    }
  }

  // reading_ tells end_call, which interrupt() posts, whether a read is waiting. If one is, the
  // farewell is sent and the peer's close answer is awaited, instead of a plain cancel.
  LinkFrame read(std::chrono::milliseconds timeout) override {
    check_not_interrupted();
    buffer_.clear();
    reading_ = true;
    const StepLimit limit = StepLimit::within(timeout);
    const StepOutcome outcome = run(limit, [&](auto done) { ws_->async_read(buffer_, done); });
    reading_ = false;
    // This check comes before the close check, so a read that ends because our own farewell was
    // answered reports interrupted, not closed.
    check_not_interrupted();
    if (outcome.end == StepOutcome::End::completed && outcome.error == websocket::error::closed) {
      throw LinkError(LinkFailure::closed, "the scoring service closed the connection" + close_reason());
    }
    check("reading from " + peer_, limit, outcome);
    // The flag is true when the message was binary rather than text.
    return {beast::buffers_to_string(buffer_.data()), !ws_->got_text()};
  }

  void write(std::string_view text, std::chrono::milliseconds timeout) override {
    check_not_interrupted();
    ws_->text(true);
    step("writing to " + peer_, StepLimit::within(timeout),
         [&](auto done) { ws_->async_write(asio::buffer(text.data(), text.size()), done); });
  }

  // Uses run, not step, so a runner that was already interrupted still lets the farewell and the
  // close handshake go out. Returns at once on a link that was never opened or is already closed.
  void close(std::string_view last_text, std::chrono::milliseconds timeout) noexcept override {
    if (!ws_ || !ws_->is_open()) return;
    const StepLimit limit = StepLimit::within(timeout);
    try {
      // An interrupt may have left its break-off waiting: run it first.
      runner_.context().restart();
      runner_.context().poll();
      if (!last_text.empty()) {
        const StepOutcome written =
            run(limit, [&](auto done) { ws_->async_write(asio::buffer(last_text.data(), last_text.size()), done); });
        // When the farewell cannot be written, the close frame would fail the same way, so it is
        // skipped.
        if (!written.succeeded()) return;
      }
      run(limit, [&](auto done) { ws_->async_close(websocket::close_code::normal, done); });
    } catch (...) {
      // Closing is best effort: the link is dropped either way.
    }
  }

  // The farewell is moved into the posted action, so it lives until end_call runs on the runner's
  // thread.
  void interrupt(std::string farewell) override {
    runner_.interrupt([this, farewell = std::move(farewell)]() mutable { end_call(std::move(farewell)); });
  }

 private:
  // Far above any scoring message; bounds what one frame may make us hold.
  static constexpr std::size_t MAX_MESSAGE_BYTES = 16 * 1024 * 1024;
  // How long end_call waits for the peer's close answer before breaking off the read.
  static constexpr std::chrono::seconds FAREWELL_TIMEOUT{2};

  // Cancelling this TCP socket aborts the TLS and WebSocket operations layered on it.
  tcp::socket& socket() { return beast::get_lowest_layer(*stream_).socket(); }

  template <class Start>
  StepOutcome run(const StepLimit& limit, Start start) {
    // Every step of this link uses break_off as the runner's cancellation.
    return runner_.run(limit, start, [this] { break_off(); });
  }

  void check(const std::string& what, const StepLimit& limit, const StepOutcome& outcome) const {
    if (!outcome.succeeded()) throw link_error(step_failure(what, outcome, limit));
  }

  template <class Start>
  void step(const std::string& what, const StepLimit& limit, Start start) {
    const StepOutcome outcome = run(limit, start);
    // An interrupted step throws with the peer's name before any step failure is worded.
    check_not_interrupted();
    check(what, limit, outcome);
  }

  void check_not_interrupted() const {
    if (runner_.interrupted()) {
      throw LinkError(LinkFailure::interrupted, "the connection to " + peer_ + " was stopped");
    }
  }

  // On the link's thread, for interrupt(): a pending read ends when the peer
  // answers the farewell's close, or when that takes too long.
  void end_call(std::string farewell) {
    // With no read pending there is nothing to end politely, so the current step, if any, is just
    // cancelled.
    if (!reading_ || !ws_ || !ws_->is_open()) {
      runner_.cancel_current();
      return;
    }
    // async_write's buffer must outlive this call, so the text is kept in a member.
    farewell_ = std::move(farewell);
    farewell_timer_.expires_after(FAREWELL_TIMEOUT);
    // A cancelled timer completes with an error and does nothing. Only the two seconds actually
    // passing break the read off.
    farewell_timer_.async_wait([this](ErrorCode ec) {
      if (!ec) break_off();
    });
    ws_->text(true);
    // A failed write breaks the read off at once. Otherwise the close handshake follows, and its
    // completion stops the timer.
    ws_->async_write(asio::buffer(farewell_), [this](ErrorCode written, std::size_t) {
      if (written) return break_off();
      ws_->async_close(websocket::close_code::normal, [this](ErrorCode) { farewell_timer_.cancel(); });
    });
  }

  // Makes every pending operation of the link complete with operation_aborted.
  void break_off() {
    farewell_timer_.cancel();
    if (stream_) {
      ErrorCode ignored;
      // Cancelling can fail on a socket that is already shut, which is harmless here.
      socket().cancel(ignored);
    }
  }

  // Close code 1001 with no reason text gives " (WebSocket close code 1001)". With neither a code
  // nor a reason, it gives an empty string.
  std::string close_reason() const {
    const auto& reason = ws_->reason();
    std::string details;
    if (reason.code != websocket::close_code::none) {
      details = "WebSocket close code " + text_form(Json(static_cast<int>(reason.code)));
    }
    if (!reason.reason.empty()) {
      details += (details.empty() ? "" : ", ") + quoted_form(std::string(reason.reason.c_str()));
    }
    return details.empty() ? std::string() : " (" + details + ")";
  }

  // The members are declared in this order for construction and destruction. farewell_timer_ must
  // be built on runner_'s context, and ws_, stream_ and tls_ are destroyed before what they refer
  // to.
  DeadlineRunner runner_;
  std::optional<ssl::context> tls_;
  std::optional<TlsStream> stream_;
  std::optional<TlsWebSocket> ws_;
  beast::flat_buffer buffer_;
  asio::steady_timer farewell_timer_{runner_.context()};
  std::string farewell_;
  bool reading_ = false;
  // Used in messages before open, which sets it to "host:port".
  std::string peer_ = "the scoring service";
};

}  // namespace

std::unique_ptr<SocketIoLink> make_websocket_link() { return std::make_unique<WebSocketLink>(); }

}  // namespace tamsel
