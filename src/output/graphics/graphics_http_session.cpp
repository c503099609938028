/*
 * Serves one TCP connection request by request. read parses a header-only request within a time
 * limit, and received checks its Host, method and target. answer writes a reply with fixed
 * security headers, then answered either reads again on keep-alive or shuts the socket. A request
 * for the state address is handed, with the stream, the slot and the parsed request, to a
 * GraphicsPageSession.
 */
#include "output/graphics/graphics_http_session.h"

#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "output/graphics/graphics_page_session.h"
#include "output/graphics/graphics_request_check.h"

namespace tamsel {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// A request's header is a few hundred bytes; a page sends no body.
constexpr std::uint32_t kHeaderLimit = 8 * 1024;

// Everything a page uses comes from this server: its script and styles
// from files (never inline), its socket from the address it was loaded from.
std::string content_security_policy(const std::string& host) {
  return "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
         "connect-src ws://" +
         host + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// Read once, at construction, for the log text; an error gives a fixed placeholder.
std::string endpoint_text(const beast::tcp_stream& stream) {
  beast::error_code error;
  const auto endpoint = stream.socket().remote_endpoint(error);
  if (error) return "unknown address";
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace

GraphicsHttpSession::GraphicsHttpSession(beast::tcp_stream stream, GraphicsHub& hub, GraphicsConnectionSlot slot)
    : stream_(std::move(stream)), hub_(hub), slot_(std::move(slot)), peer_(endpoint_text(stream_)) {}

void GraphicsHttpSession::start() { read(); }

void GraphicsHttpSession::read() {
  // A fresh parser for each request, since one parser holds one message.
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // A body limit of zero refuses any request body.
  parser_->body_limit(0);
  // This timeout covers reading the whole header.
  stream_.expires_after(hub_.limits().request_time);
  // Capturing shared_from_this keeps the session alive until the handler runs.
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, std::size_t) { self->received(error); });
}

void GraphicsHttpSession::received(beast::error_code error) {
  if (error) {
    // A connection that ends or sends no request in time; a header too
    // large or not HTTP is refused before it closes.
    if (error != http::error::end_of_stream && error != beast::error::timeout &&
        error != boost::asio::error::connection_reset) {
      // Sent without keep-alive, so answered shuts the socket once it is written.
      answer(http::status::bad_request, "Bad request\n", "text/plain; charset=utf-8", false);
      return;
    }
    // The error variable is reused as the shutdown's output, so a failing shutdown is ignored.
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
    return;
  }
  auto& request = parser_->get();
  const bool keep_alive = request.keep_alive();
  const std::string host(request[http::field::host]);
  // An accepted Host becomes the policy host for this answer and for later answers on the
  // connection.
  if (host_allowed(host, hub_.accepted_hosts()))
    policy_host_ = host;
  else {
    answer(http::status::misdirected_request, "This server does not answer for that host name\n",
           "text/plain; charset=utf-8", false);
    return;
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    answer(http::status::method_not_allowed, "Only GET and HEAD\n", "text/plain; charset=utf-8", false);
    return;
  }
  const auto target = graphics_target(std::string_view(request.target().data(), request.target().size()));
  if (!target) {
    // Not found keeps the connection when the client asked for that, whereas refusals of the host,
    // method or origin close it.
    answer(http::status::not_found, "Not found\n", "text/plain; charset=utf-8", keep_alive);
    return;
  }
  if (target->kind == GraphicsTarget::Kind::state) {
    if (!beast::websocket::is_upgrade(request)) {
      answer(http::status::upgrade_required, "WebSocket only\n", "text/plain; charset=utf-8", false);
      return;
    }
    // Origin tells which page opened the socket, so only pages of an accepted host may open the
    // state socket.
    const std::string origin(request[http::field::origin]);
    if (!origin_allowed(origin, hub_.accepted_hosts())) {
      answer(http::status::forbidden, "Pages of this server only\n", "text/plain; charset=utf-8", false);
      return;
    }
    // The stream and the slot move to the page session, which from now on holds the connection's
    // place; slot_ is reset so this session holds none.
    auto page = std::make_shared<GraphicsPageSession>(std::move(stream_), hub_, std::move(*slot_), target->name, peer_);
    slot_.reset();
    // The parsed upgrade request is passed on, so the page session can accept the WebSocket
    // without reading it again.
    page->start(parser_->release());
    return;
  }
  auto file = read_graphics_file(hub_.folders(), *target);
  if (!file) {
    answer(http::status::not_found, "Not found\n", "text/plain; charset=utf-8", keep_alive);
    return;
  }
  // HEAD gets the same status and headers as GET, with the body cleared.
  if (request.method() == http::verb::head) file->content.clear();
  answer(http::status::ok, std::move(file->content), file->content_type, keep_alive);
}

void GraphicsHttpSession::answer(http::status status, std::string body, const std::string& content_type,
                                 bool keep_alive) {
  // The response is rebuilt from empty each time, so no field of the previous answer carries over
  // on a kept connection.
  response_ = {};
  response_.result(status);
  // 11 means HTTP/1.1.
  response_.version(11);
  response_.set(http::field::server, "Tamsel graphics");
  response_.set(http::field::content_type, content_type);
  response_.set(http::field::cache_control, "no-store");
  response_.set("X-Content-Type-Options", "nosniff");
  response_.set("Referrer-Policy", "no-referrer");
  response_.set("Content-Security-Policy",
                content_security_policy(policy_host_.empty() ? hub_.accepted_hosts().front() : policy_host_));
  response_.body() = std::move(body);
  response_.keep_alive(keep_alive);
  // prepare_payload sets the Content-Length from the body.
  response_.prepare_payload();
  stream_.expires_after(hub_.limits().request_time);
  http::async_write(stream_, response_, [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
    self->answered(error, keep_alive);
  });
}

// On a write error or without keep-alive, the socket is shut down and no handler is queued, so the
// session ends once this handler returns.
void GraphicsHttpSession::answered(beast::error_code error, bool keep_alive) {
  if (!error && keep_alive) {
    read();
    return;
  }
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
}

}  // namespace tamsel
