// The one file that builds Beast's TLS streams (slow to compile): every
// online voice goes through here. Each step runs asynchronously on a private
// io_context until its deadline, so a silent peer costs a bounded wait.
#include "output/voice_tls_transport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/render.h"
#include "core/platform_trust_store.h"

namespace tamsel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Kind = VoiceTransportFailure::Kind;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// These are compared by content in failure_text, where these two steps get the "cannot connect"
// wording.
constexpr const char* LOOKING_UP = "while looking up the host";
constexpr const char* CONNECTING = "while connecting";

// Only host names go into the TLS server-name extension, which does not take IP literals.
bool is_ip_address(const std::string& host) {
  beast::error_code error;
  asio::ip::make_address(host, error);
  return !error;
}

// One TLS connection with its own io_context. Every network step runs through step, which bounds
// it by the current deadline and turns errors into VoiceTransportFailure.
class TlsConnection {
 public:
  TlsConnection(const ServiceAddress& address, const OnlineLimits& limits)
      : address_(address), limits_(limits), context_(ssl::context::tls_client) {
    // Without a file the platform's trust anchors are used; with one, the server certificate is
    // checked against the certificates in that file instead.
    context_.set_verify_mode(ssl::verify_peer);
    if (limits.ca_file.empty()) {
      add_system_trust_anchors(context_.native_handle());
    } else {
      beast::error_code error;
      context_.load_verify_file(limits.ca_file, error);
      // An unreadable file counts as a connect failure.
      if (error) fail(Kind::connect, "cannot read the certificate file " + limits.ca_file + ": " + error.message());
    }
    // The stream is made only after the context is configured, hence the optional.
    stream_.emplace(io_, context_);
  }

  TlsStream& stream() { return *stream_; }
  beast::tcp_stream& socket() { return beast::get_lowest_layer(*stream_); }

  // "host:port" for descriptions, "host[:port]" for the Host header.
  std::string peer() const { return address_.host + ":" + address_.port; }
  std::string host_header() const {
    // IPv6 literals are bracketed and port 443 is left out, so host "::1" on port 8443 gives
    // "[::1]:8443".
    const std::string host = address_.host.find(':') == std::string::npos ? address_.host : "[" + address_.host + "]";
    return address_.port == "443" ? host : host + ":" + address_.port;
  }
  const std::string& target() const { return address_.target; }

  // Resolves, connects and completes the TLS handshake with the server's
  // certificate checked against the host name.
  void open() {
    // Lookup, connect and handshake share one deadline, so their total wait is bounded by
    // connect_timeout.
    deadline_ = Clock::now() + limits_.connect_timeout;
    timeout_ = limits_.connect_timeout;
    tcp::resolver resolver(io_);
    tcp::resolver::results_type endpoints;
    step(LOOKING_UP, Kind::connect, [&](auto done) {
      resolver.async_resolve(address_.host, address_.port, [&endpoints, done](beast::error_code error, auto results) {
        endpoints = results;
        done(error);
      });
    }, [&] { resolver.cancel(); });
    step(CONNECTING, Kind::connect, [&](auto done) { socket().async_connect(endpoints, done); });
    if (!is_ip_address(address_.host)) SSL_set_tlsext_host_name(stream().native_handle(), address_.host.c_str());
    // This is set before the handshake so the certificate is checked against the host name during
    // it.
    stream().set_verify_callback(ssl::host_name_verification(address_.host));
    step("in the TLS handshake", Kind::connect,
         [&](auto done) { stream().async_handshake(ssl::stream_base::client, done); });
  }

  // From here on the whole reply shares one deadline.
  void start_reply() {
    // Restarting the deadline here keeps a slow connect from eating into the reply's time.
    deadline_ = Clock::now() + limits_.reply_timeout;
    timeout_ = limits_.reply_timeout;
  }

  // Runs one asynchronous operation until it ends or the deadline passes.
  template <class Start, class Cancel>
  void step(const std::string& what, Kind kind, Start start, Cancel cancel) {
    // would_block marks an operation whose handler has not run yet.
    beast::error_code result = asio::error::would_block;
    start([&result](beast::error_code error, auto&&...) { result = error; });
    // run_until leaves the io_context stopped once it runs out of work, so it must be restarted
    // before each step.
    io_.restart();
    io_.run_until(deadline_);
    if (result == asio::error::would_block) {
      // After a timeout the operation is cancelled and run to completion, so no handler can fire
      // later and touch the locals its lambdas captured by reference.
      cancel();
      io_.restart();
      io_.run();
      fail(Kind::timeout, "no answer from " + peer() + " within " + text_form(Json(timeout_.count())) + " ms " + what);
    }
    // Any other error fails with the step's own kind, so send and read errors count as broken and
    // connect-phase errors as connect.
    if (result) fail(kind, failure_text(what, result));
  }
  template <class Start>
  void step(const std::string& what, Kind kind, Start start) {
    step(what, kind, start, [this] { socket().cancel(); });
  }

  // It is static so that the constructor and websocket_exchange can both throw through it.
  [[noreturn]] static void fail(Kind kind, const std::string& description, unsigned status = 0) {
    throw VoiceTransportFailure(kind, description, status);
  }

 private:
  std::string failure_text(const std::string& what, const beast::error_code& error) const {
    if (what == CONNECTING || what == LOOKING_UP)
      return "cannot connect to " + peer() + ": " + error.message();
    return "connection to " + peer() + " failed " + what + ": " + error.message();
  }

  ServiceAddress address_;
  OnlineLimits limits_;
  asio::io_context io_;
  ssl::context context_;
  std::optional<TlsStream> stream_;
  Clock::time_point deadline_;
  std::chrono::milliseconds timeout_{};
};

}  // namespace

HttpsReply https_post(const ServiceAddress& address, const OnlineLimits& limits, const HeaderList& headers,
                      const std::string& body) {
  TlsConnection connection(address, limits);
  connection.open();
  connection.start_reply();
  // An HTTP/1.1 POST. Caller headers are set after Host, so a Host among them replaces it.
  http::request<http::string_body> request{http::verb::post, connection.target(), 11};
  request.set(http::field::host, connection.host_header());
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.prepare_payload();
  // Sending and reading share the reply deadline started above.
  connection.step("while sending the request", Kind::broken,
                  [&](auto done) { http::async_write(connection.stream(), request, done); });
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  connection.step("while reading the reply", Kind::broken,
                  [&](auto done) { http::async_read(connection.stream(), buffer, response, done); });
  // Any HTTP status is returned, not thrown; only transport failures throw.
  return {response.result_int(), std::string(response.reason()), std::move(response.body())};
}

void websocket_exchange(const ServiceAddress& address, const OnlineLimits& limits, const HeaderList& upgrade_headers,
                        const std::vector<std::string>& texts,
                        const std::function<bool(const WebSocketFrame&)>& on_frame) {
  TlsConnection connection(address, limits);
  connection.open();
  // The WebSocket layer holds the TLS stream by reference, so the connection must outlive it, as
  // it does within this function.
  websocket::stream<TlsStream&> socket(connection.stream());
  socket.set_option(websocket::stream_base::decorator([&upgrade_headers](websocket::request_type& request) {
    for (const auto& [name, value] : upgrade_headers) request.set(name, value);
  }));
  websocket::response_type answer;
  beast::error_code upgrade = asio::error::would_block;
  connection.step("in the WebSocket handshake", Kind::broken, [&](auto done) {
    socket.async_handshake(answer, connection.host_header(), connection.target(),
                           [&upgrade, done](beast::error_code error) {
                             upgrade = error;
                             // A declined upgrade is passed to step as success so it is not
                             // reported as broken; it is thrown just below as refused, with the
                             // server's status.
                             done(error == websocket::error::upgrade_declined ? beast::error_code{} : error);
                           });
  });
  if (upgrade == websocket::error::upgrade_declined)
    TlsConnection::fail(Kind::refused,
                        connection.peer() + " refused the WebSocket upgrade (HTTP " +
                            text_form(Json(answer.result_int())) + ")",
                        answer.result_int());
  // The reply deadline covers all sends and every frame read together, not each one separately.
  connection.start_reply();
  for (const std::string& text : texts) {
    socket.text(true);
    connection.step("while sending a message", Kind::broken,
                    [&](auto done) { socket.async_write(asio::buffer(text), done); });
  }
  beast::flat_buffer buffer;
  for (bool more = true; more;) {
    // Each read returns one whole message. The loop ends when on_frame returns false, and a peer
    // that stops sending before that ends in a timeout or broken failure.
    connection.step("while reading the reply", Kind::broken, [&](auto done) { socket.async_read(buffer, done); });
    more = on_frame({socket.got_binary(), beast::buffers_to_string(buffer.data())});
    // The buffer is emptied so each frame sees only its own message.
    buffer.consume(buffer.size());
  }
  try {
    connection.step("while closing", Kind::broken,
                    [&](auto done) { socket.async_close(websocket::close_code::normal, done); });
  } catch (const VoiceTransportFailure&) {
    // The reply is complete; a peer that closes untidily takes nothing away.
  }
}

}  // namespace tamsel
