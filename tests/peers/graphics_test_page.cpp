/*
 * Drives the graphics server from a test through blocking helpers over Asio. Each helper starts
 * asynchronous operations on an io_context and runs it for at most EVENT_WAIT_LIMIT, throwing when
 * they have not finished by then. Raw requests use a fresh context per call and read until the
 * server closes. GraphicsTestPage keeps one WebSocket and its context for its whole lifetime and
 * reuses them on every call.
 */
#include "peers/graphics_test_page.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <stdexcept>

#include "support/event_wait.h"

namespace tamsel::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Runs the operations started on `io` until they end, within the suite's limit.
void run_bounded(asio::io_context& io) {
  // A context that ran out of work is stopped, and without this it would return at once.
  io.restart();
  io.run_for(EVENT_WAIT_LIMIT);
  if (!io.stopped()) throw std::runtime_error("the graphics server did not answer in time");
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

}  // namespace

std::string graphics_host(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

std::string GraphicsAnswer::field(const std::string& name) const {
  // The leading CRLF keeps the status line out and makes the name start a line. Lowering keeps
  // lengths, so positions found in the lowered copy index the original.
  const std::string wanted = "\r\n" + lowered(name) + ":";
  const std::string lower_header = lowered(header);
  const auto at = lower_header.find(wanted);
  if (at == std::string::npos) return "";
  auto start = at + wanted.size();
  while (start < header.size() && header[start] == ' ') ++start;
  // On the last line find gives npos, so substr takes the rest: with "HTTP/1.1 200
  // OK\r\nContent-Type: text/html", field("content-type") is "text/html".
  return header.substr(start, header.find("\r\n", start) - start);
}

GraphicsAnswer graphics_raw_request(unsigned short port, const std::string& request) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string received;
  boost::system::error_code failure;
  socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](boost::system::error_code e) {
    if (e) {
      failure = e;
      return;
    }
    asio::async_write(socket, asio::buffer(request), [&](boost::system::error_code, std::size_t) {
      // Reads until the server closes. Write and read errors are ignored, so only a failed connect
      // throws.
      asio::async_read(socket, asio::dynamic_buffer(received), [](boost::system::error_code, std::size_t) {});
    });
  });
  run_bounded(io);
  if (failure) throw std::runtime_error("cannot connect to the graphics server: " + failure.message());
  GraphicsAnswer answer;
  const auto end = received.find("\r\n\r\n");
  answer.header = received.substr(0, end);
  if (end != std::string::npos) answer.body = received.substr(end + 4);
  // Takes the three characters after "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404; any other
  // start leaves status at 0.
  if (received.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::stoi(received.substr(9, 3));
  return answer;
}

GraphicsAnswer graphics_get(unsigned short port, const std::string& target) {
  return graphics_raw_request(
      port, "GET " + target + " HTTP/1.1\r\nHost: " + graphics_host(port) + "\r\nConnection: close\r\n\r\n");
}

struct GraphicsTestPage::Socket {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
};

GraphicsTestPage::GraphicsTestPage(unsigned short port, const std::string& page, const std::string& origin,
                                   const std::string& host)
    : socket_(std::make_unique<Socket>()) {
  // An empty host or origin means the ones the server's own pages send; a test passes others to
  // see them refused.
  const std::string own_host = host.empty() ? graphics_host(port) : host;
  const std::string own_origin = origin.empty() ? "http://" + graphics_host(port) : origin;
  boost::system::error_code failure;
  websocket::response_type response;
  auto& lowest = beast::get_lowest_layer(socket_->ws);
  // The stream's own timer bounds connect and handshake and is cleared afterwards, so later reads
  // are bounded by run_bounded alone.
  lowest.expires_after(EVENT_WAIT_LIMIT);
  lowest.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](boost::system::error_code e) {
    if (e) {
      failure = e;
      return;
    }
    socket_->ws.set_option(websocket::stream_base::decorator(
        [own_origin](websocket::request_type& request) { request.set(beast::http::field::origin, own_origin); }));
    socket_->ws.async_handshake(response, own_host, "/state?page=" + page,
                                [&](boost::system::error_code e2) { failure = e2; });
  });
  run_bounded(socket_->io);
  if (failure) {
    throw std::runtime_error("state socket refused (" + std::to_string(response.result_int()) +
                             "): " + failure.message());
  }
  lowest.expires_never();
}

GraphicsTestPage::~GraphicsTestPage() = default;

Json GraphicsTestPage::next() {
  boost::system::error_code failure;
  // Cleared first, so the parsed text holds this message alone.
  socket_->buffer.clear();
  socket_->ws.async_read(socket_->buffer, [&](boost::system::error_code e, std::size_t) { failure = e; });
  run_bounded(socket_->io);
  if (failure) throw std::runtime_error("state socket ended: " + failure.message());
  return Json::parse(beast::buffers_to_string(socket_->buffer.data()));
}

void GraphicsTestPage::send(const std::string& text) {
  boost::system::error_code failure;
  socket_->ws.text(true);
  socket_->ws.async_write(asio::buffer(text), [&](boost::system::error_code e, std::size_t) { failure = e; });
  run_bounded(socket_->io);
  if (failure) throw std::runtime_error("cannot send on the state socket: " + failure.message());
}

// ack(7) sends {"ack":7}.
void GraphicsTestPage::ack(std::uint64_t number) { send("{\"ack\":" + std::to_string(number) + "}"); }

int GraphicsTestPage::wait_for_close() {
  for (;;) {
    boost::system::error_code failure;
    socket_->buffer.clear();
    socket_->ws.async_read(socket_->buffer, [&](boost::system::error_code e, std::size_t) { failure = e; });
    run_bounded(socket_->io);
    // Messages before the close are read and dropped. A close frame gives its code, and any other
    // ending gives 0.
    if (failure == websocket::error::closed) return socket_->ws.reason().code;
    if (failure) return 0;
  }
}

}  // namespace tamsel::testing
