// The one file of the online voices that speaks HTTPS and WebSocket through
// Beast (slow to compile), on the connect recipe of net. Every step runs on
// the connection's deadline runner, so a silent peer costs a bounded wait.
#include "output/speech/voice_tls_transport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "core/render.h"
#include "net/deadline_runner.h"
#include "net/tls_client_context.h"
#include "net/tls_connect.h"

namespace tamsel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using Kind = VoiceTransportFailure::Kind;

// Far more than any announcement's audio.
constexpr std::uint64_t MAX_REPLY_BODY_BYTES = 32 * 1024 * 1024;
constexpr std::size_t BODY_PIECE_BYTES = 16 * 1024;

// A failure of a step whose other failures count as `kind`; a time-out and a
// declined upgrade are always what they are.
[[noreturn]] void fail_as(Kind kind, const NetworkFailure& failure) {
  switch (failure.kind()) {
    case NetFailureKind::timed_out:
      throw VoiceTransportFailure(Kind::timeout, failure.what());
    case NetFailureKind::declined:
      throw VoiceTransportFailure(Kind::refused, failure.what(), failure.http_status());
    case NetFailureKind::interrupted:
    case NetFailureKind::refused:
    case NetFailureKind::failed:
      break;
  }
  throw VoiceTransportFailure(kind, failure.what());
}

ssl::context voice_tls_context(const std::filesystem::path& ca_file) {
  try {
    return verified_tls_context(ca_file);
  } catch (const NetworkFailure& failure) {
    fail_as(Kind::connect, failure);
  }
}

class TlsConnection {
 public:
  TlsConnection(const ServiceAddress& address, const OnlineLimits& limits)
      : address_(address), limits_(limits), context_(voice_tls_context(limits.ca_file)) {
    stream_.emplace(runner_.context(), context_);
  }

  TlsStream& stream() { return *stream_; }
  beast::tcp_stream& socket() { return beast::get_lowest_layer(*stream_); }

  // "host:port" for descriptions, "host[:port]" for the Host header.
  std::string peer() const { return address_.host + ":" + address_.port; }
  std::string host_header() const {
    const std::string host = address_.host.find(':') == std::string::npos ? address_.host : "[" + address_.host + "]";
    return address_.port == "443" ? host : host + ":" + address_.port;
  }
  const std::string& target() const { return address_.target; }

  // Looks up the host, connects and completes the TLS handshake with the
  // server's certificate checked against the host name, all in one allowance.
  void open() {
    limit_ = StepLimit::within(limits_.connect_timeout);
    try {
      open_tls(runner_, stream(), address_.host, address_.port, limit_, [this] { socket().cancel(); });
    } catch (const NetworkFailure& failure) {
      fail_as(Kind::connect, failure);
    }
  }

  // The WebSocket upgrade on the open connection, within what is left of the connect allowance.
  void upgrade(TlsWebSocket& websocket) {
    try {
      upgrade_to_websocket(runner_, websocket, peer(), host_header(), target(), limit_, [this] { socket().cancel(); });
    } catch (const NetworkFailure& failure) {
      fail_as(Kind::broken, failure);
    }
  }

  // From here on the whole reply shares one allowance.
  void start_reply() { limit_ = StepLimit::within(limits_.reply_timeout); }

  // Runs one asynchronous operation until it ends or the allowance is spent.
  template <class Start>
  StepOutcome run(Start start) {
    return runner_.run(limit_, start, [this] { socket().cancel(); });
  }

  // Throws unless the step succeeded; a failure other than a time-out counts as `kind`.
  void check(const StepOutcome& outcome, const std::string& what, Kind kind) const {
    if (!outcome.succeeded()) fail_as(kind, step_failure(what, outcome, limit_));
  }

  template <class Start>
  void step(const std::string& what, Kind kind, Start start) {
    check(run(start), what, kind);
  }

 private:
  ServiceAddress address_;
  OnlineLimits limits_;
  DeadlineRunner runner_;
  ssl::context context_;
  std::optional<TlsStream> stream_;
  StepLimit limit_;
};

}  // namespace

HttpsReply https_post(const ServiceAddress& address, const OnlineLimits& limits, const HeaderList& headers,
                      const std::string& body, const std::function<void(std::string_view)>& on_body) {
  TlsConnection connection(address, limits);
  connection.open();
  connection.start_reply();
  http::request<http::string_body> request{http::verb::post, connection.target(), 11};
  request.set(http::field::host, connection.host_header());
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.prepare_payload();
  connection.step("sending the request to " + connection.peer(), Kind::broken,
                  [&](auto done) { http::async_write(connection.stream(), request, done); });
  const std::string reading = "reading the reply from " + connection.peer();
  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(MAX_REPLY_BODY_BYTES);
  connection.step(reading, Kind::broken,
                  [&](auto done) { http::async_read_header(connection.stream(), buffer, parser, done); });
  const HttpsReply reply{parser.get().result_int(), std::string(parser.get().reason())};
  // The body as it comes, one buffer at a time.
  std::array<char, BODY_PIECE_BYTES> piece{};
  while (!parser.is_done()) {
    parser.get().body().data = piece.data();
    parser.get().body().size = piece.size();
    const StepOutcome outcome =
        connection.run([&](auto done) { http::async_read_some(connection.stream(), buffer, parser, done); });
    // A full buffer is no failure: it only wants emptying.
    if (!(outcome.end == StepOutcome::End::completed && outcome.error == http::error::need_buffer))
      connection.check(outcome, reading, Kind::broken);
    const std::string_view got(piece.data(), piece.size() - parser.get().body().size);
    if (reply.status == 200 && !got.empty()) on_body(got);
  }
  return reply;
}

void websocket_exchange(const ServiceAddress& address, const OnlineLimits& limits, const HeaderList& upgrade_headers,
                        const std::vector<std::string>& texts,
                        const std::function<bool(const WebSocketFrame&)>& on_frame) {
  TlsConnection connection(address, limits);
  connection.open();
  TlsWebSocket socket(connection.stream());
  socket.set_option(websocket::stream_base::decorator([&upgrade_headers](websocket::request_type& request) {
    for (const auto& [name, value] : upgrade_headers) request.set(name, value);
  }));
  connection.upgrade(socket);
  connection.start_reply();
  for (const std::string& text : texts) {
    socket.text(true);
    connection.step("sending a message to " + connection.peer(), Kind::broken,
                    [&](auto done) { socket.async_write(asio::buffer(text), done); });
  }
  beast::flat_buffer buffer;
  for (bool more = true; more;) {
    connection.step("reading the reply from " + connection.peer(), Kind::broken,
                    [&](auto done) { socket.async_read(buffer, done); });
    more = on_frame({socket.got_binary(), beast::buffers_to_string(buffer.data())});
    buffer.consume(buffer.size());
  }
  try {
    connection.step("closing the connection to " + connection.peer(), Kind::broken,
                    [&](auto done) { socket.async_close(websocket::close_code::normal, done); });
  } catch (const VoiceTransportFailure&) {
    // The reply is complete; a peer that closes untidily takes nothing away.
  }
}

ServiceAddress parse_service_address(const std::string& url, const std::string& scheme) {
  const std::string prefix = scheme + "://";
  if (url.rfind(prefix, 0) != 0) throw std::invalid_argument(quoted_form(url) + " does not start with " + prefix);
  const std::string rest = url.substr(prefix.size());
  const std::size_t slash = rest.find_first_of("/?");
  const std::string authority = rest.substr(0, slash);
  ServiceAddress address;
  // A target that is only a query gets the root path in front.
  const std::string_view path = slash == std::string::npos ? std::string_view() : std::string_view(rest).substr(slash);
  address.target = path.empty() || path.front() == '?' ? std::string("/").append(path) : std::string(path);
  // A bracketed IPv6 literal keeps its colons: [::1]:8443.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  const bool has_port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  address.host = authority.substr(0, has_port ? colon : std::string::npos);
  address.port = has_port ? authority.substr(colon + 1) : "443";
  if (address.host.size() > 1 && address.host.front() == '[' && address.host.back() == ']')
    address.host = address.host.substr(1, address.host.size() - 2);
  if (address.host.empty() || address.port.empty() ||
      address.port.find_first_not_of("0123456789") != std::string::npos || address.host.find('@') != std::string::npos)
    throw std::invalid_argument(quoted_form(url) + " is not a valid " + scheme + " address");
  return address;
}

std::runtime_error service_failure(const std::string& service, const VoiceTransportFailure& failure) {
  using Kind = VoiceTransportFailure::Kind;
  switch (failure.kind) {
    case Kind::refused:
      return std::runtime_error(service + " refused the connection (HTTP " + text_form(Json(failure.status)) + ")");
    case Kind::connect:
      return std::runtime_error("cannot reach " + service + ": " + failure.what());
    case Kind::timeout:
      return std::runtime_error(service + " timed out: " + failure.what());
    case Kind::broken:
      break;
  }
  return std::runtime_error(service + " broke off: " + failure.what());
}

}  // namespace tamsel
