// The one file of the Socket.IO client that uses Beast: the verified TLS
// WebSocket. Every step runs as an asynchronous operation on the link's own
// io_context, so a time-out or an interrupt can break it off.
#include <atomic>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "core/json.h"
#include "net/platform_trust_store.h"
#include "core/render.h"
#include "intake/socketio_link.h"

namespace tamsel {

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Result = std::optional<ErrorCode>;

const char* const SOCKETIO_TARGET = "/socket.io/?EIO=4&transport=websocket";

bool is_address(const std::string& host) {
  ErrorCode not_an_address;
  asio::ip::make_address(host, not_an_address);
  return !not_an_address;
}

// Checks the peer's name with Asio's host-name verification and, when the
// name is wrong, records why, so the failure can be described.
class NameCheck {
 public:
  explicit NameCheck(const std::string& host) : check_(host), is_address_(is_address(host)) {}
  bool operator()(bool preverified, ssl::verify_context& context) const {
    if (check_(preverified, context)) return true;
    X509_STORE_CTX* store = context.native_handle();
    if (preverified && X509_STORE_CTX_get_error_depth(store) == 0) {
      X509_STORE_CTX_set_error(store, is_address_ ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH);
    }
    return false;
  }

 private:
  ssl::host_name_verification check_;
  bool is_address_;
};

class WebSocketLink final : public SocketIoLink {
 public:
  void open(const SocketIoEndpoint& endpoint, std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    peer_ = endpoint.host + ":" + text_form(Json(endpoint.port));
    configure_tls(endpoint);
    ws_.emplace(io_, tls_);
    tcp::resolver::results_type addresses;
    Result result;
    resolver_.async_resolve(endpoint.host, std::to_string(endpoint.port),
                            [&](ErrorCode ec, tcp::resolver::results_type found) {
                              result = ec;
                              addresses = std::move(found);
                            });
    fail_on(complete(result, deadline), "cannot find the host of " + peer_);
    asio::async_connect(beast::get_lowest_layer(*ws_), addresses,
                        [&](ErrorCode ec, const tcp::endpoint&) { result = ec; });
    fail_on(complete(result, deadline), "cannot connect to " + peer_);
    secure(endpoint.host, deadline);
    handshake(endpoint.host, deadline);
    ws_->read_message_max(MAX_MESSAGE_BYTES);
  }

  LinkFrame read(std::chrono::milliseconds timeout) override {
    check_not_interrupted();
    buffer_.clear();
    Result result;
    reading_ = true;
    ws_->async_read(buffer_, [&](ErrorCode ec, std::size_t) { result = ec; });
    const ErrorCode ec = complete_read(result, std::chrono::steady_clock::now() + timeout);
    if (ec == websocket::error::closed) {
      throw LinkError(LinkFailure::closed, "the scoring service closed the connection" + close_reason());
    }
    fail_on(ec, "the connection to " + peer_ + " broke");
    return {beast::buffers_to_string(buffer_.data()), !ws_->got_text()};
  }

  void write(std::string_view text, std::chrono::milliseconds timeout) override {
    check_not_interrupted();
    Result result;
    ws_->text(true);
    ws_->async_write(asio::buffer(text.data(), text.size()), [&](ErrorCode ec, std::size_t) { result = ec; });
    fail_on(complete(result, std::chrono::steady_clock::now() + timeout), "cannot write to " + peer_);
  }

  void close(std::string_view last_text, std::chrono::milliseconds timeout) noexcept override {
    if (!ws_ || !ws_->is_open()) return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
      // An interrupt may have left its break-off waiting: run it first.
      io_.restart();
      io_.poll();
      Result result;
      if (!last_text.empty()) {
        ws_->async_write(asio::buffer(last_text.data(), last_text.size()), [&](ErrorCode ec, std::size_t) { result = ec; });
        if (!run_until(result, deadline) || *result) return;
      }
      result.reset();
      ws_->async_close(websocket::close_code::normal, [&](ErrorCode ec) { result = ec; });
      run_until(result, deadline);
    } catch (...) {
      // Closing is best effort: the link is dropped either way.
    }
  }

  void interrupt(std::string farewell) override {
    interrupted_ = true;
    asio::post(io_, [this, farewell = std::move(farewell)]() mutable { end_call(std::move(farewell)); });
  }

 private:
  // Far above any scoring message; bounds what one frame may make us hold.
  static constexpr std::size_t MAX_MESSAGE_BYTES = 16 * 1024 * 1024;
  static constexpr std::chrono::seconds FAREWELL_TIMEOUT{2};

  void configure_tls(const SocketIoEndpoint& endpoint) {
    add_system_trust_anchors(tls_.native_handle());
    if (!endpoint.ca_file.empty()) {
      ErrorCode ec;
      tls_.load_verify_file(endpoint.ca_file.string(), ec);
      fail_on(ec, "cannot read the CA file " + quoted_form(endpoint.ca_file.string()));
    }
    tls_.set_verify_mode(ssl::verify_peer);
  }

  // Verifies the certificate chain and the peer's name during the TLS handshake.
  void secure(const std::string& host, std::chrono::steady_clock::time_point deadline) {
    auto& stream = ws_->next_layer();
    // Name the host for servers with several certificates (not for addresses).
    if (!is_address(host) && SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()) != 1) {
      throw LinkError(LinkFailure::failed, "cannot name the host " + quoted_form(host) + " in the TLS handshake");
    }
    stream.set_verify_callback(NameCheck(host));
    Result result;
    stream.async_handshake(ssl::stream_base::client, [&](ErrorCode ec) { result = ec; });
    const ErrorCode ec = complete(result, deadline);
    const long verdict = SSL_get_verify_result(stream.native_handle());
    if (ec && verdict != X509_V_OK) {
      throw LinkError(LinkFailure::failed, "the certificate of " + peer_ + " is not trusted: " +
                                               X509_verify_cert_error_string(verdict));
    }
    fail_on(ec, "the TLS handshake with " + peer_ + " failed");
  }

  // Opens the Engine.IO WebSocket transport.
  void handshake(const std::string& host, std::chrono::steady_clock::time_point deadline) {
    beast::http::response<beast::http::string_body> response;
    Result result;
    ws_->async_handshake(response, peer_, SOCKETIO_TARGET, [&](ErrorCode ec) { result = ec; });
    const ErrorCode ec = complete(result, deadline);
    if (ec == websocket::error::upgrade_declined) {
      throw LinkError(LinkFailure::failed, "the scoring service at " + host + " declined the WebSocket with HTTP status " +
                                               text_form(Json(response.result_int())));
    }
    fail_on(ec, "the WebSocket handshake with " + peer_ + " failed");
  }

  // Runs the operation just started until it completes or `deadline` passes;
  // true when it completed.
  bool run_until(Result& result, std::chrono::steady_clock::time_point deadline) {
    io_.restart();
    io_.run_until(deadline);
    if (result) return true;
    break_off();
    io_.restart();
    io_.run();
    return false;
  }

  // The operation's outcome; throws when it timed out or was interrupted.
  ErrorCode complete(Result& result, std::chrono::steady_clock::time_point deadline) {
    const bool completed = run_until(result, deadline);
    check_not_interrupted();
    if (!completed) throw LinkError(LinkFailure::timed_out, "no answer from " + peer_ + " in time");
    return *result;
  }

  void check_not_interrupted() const {
    if (interrupted_) throw LinkError(LinkFailure::interrupted, "the connection to " + peer_ + " was stopped");
  }

  void fail_on(const ErrorCode& ec, const std::string& what) const {
    if (ec) throw LinkError(LinkFailure::failed, what + ": " + ec.message());
  }

  ErrorCode complete_read(Result& result, std::chrono::steady_clock::time_point deadline) {
    try {
      const ErrorCode ec = complete(result, deadline);
      reading_ = false;
      return ec;
    } catch (...) {
      reading_ = false;
      throw;
    }
  }

  // On the link's thread, for interrupt(): a pending read ends when the peer
  // answers the farewell's close, or when that takes too long.
  void end_call(std::string farewell) {
    if (!reading_ || !ws_ || !ws_->is_open()) {
      break_off();
      return;
    }
    farewell_ = std::move(farewell);
    farewell_timer_.expires_after(FAREWELL_TIMEOUT);
    farewell_timer_.async_wait([this](ErrorCode ec) {
      if (!ec) break_off();
    });
    ws_->text(true);
    ws_->async_write(asio::buffer(farewell_), [this](ErrorCode written, std::size_t) {
      if (written) return break_off();
      ws_->async_close(websocket::close_code::normal, [this](ErrorCode) { farewell_timer_.cancel(); });
    });
  }

  // Makes every pending operation complete with operation_aborted.
  void break_off() {
    farewell_timer_.cancel();
    resolver_.cancel();
    if (ws_) {
      ErrorCode ignored;
      beast::get_lowest_layer(*ws_).cancel(ignored);
    }
  }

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

  asio::io_context io_;
  ssl::context tls_{ssl::context::tls_client};
  tcp::resolver resolver_{io_};
  std::optional<websocket::stream<ssl::stream<tcp::socket>>> ws_;
  beast::flat_buffer buffer_;
  asio::steady_timer farewell_timer_{io_};
  std::string farewell_;
  bool reading_ = false;
  std::atomic<bool> interrupted_{false};
  std::string peer_ = "the scoring service";
};

}  // namespace

std::unique_ptr<SocketIoLink> make_websocket_link() { return std::make_unique<WebSocketLink>(); }

}  // namespace tamsel
