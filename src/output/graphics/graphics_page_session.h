#pragma once
// One page's state socket: the whole on-air state first, then every change
// as a numbered update, the newest of each graphic while the page is behind.
// The page answers {"ack": n} once the frame that shows update n is painted.
// Server thread only.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "output/graphics/graphics_hub.h"

namespace tamsel {

class GraphicsPageSession : public std::enable_shared_from_this<GraphicsPageSession> {
 public:
  using Request = boost::beast::http::request<boost::beast::http::empty_body>;

  GraphicsPageSession(boost::beast::tcp_stream stream, GraphicsHub& hub, GraphicsConnectionSlot slot, std::string page,
                      std::string peer);
  ~GraphicsPageSession();

  // Completes the WebSocket handshake of `request` and starts.
  void start(Request request);
  // Sends what changed, unless a message is on its way already.
  void wake();
  // When the oldest message not acknowledged yet was sent.
  std::optional<std::chrono::steady_clock::time_point> oldest_unpainted() const;

 private:
  void accepted(boost::beast::error_code error);
  void read();
  void received(boost::beast::error_code error);
  void take_message(const std::string& text);
  void send(std::string message, std::uint64_t number);
  void sent(boost::beast::error_code error);
  void lost(const std::string& reason);

  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  GraphicsHub& hub_;
  GraphicsConnectionSlot slot_;
  const std::string page_;
  const std::string peer_;
  boost::beast::flat_buffer incoming_;
  std::string outgoing_;
  bool open_ = false;
  bool writing_ = false;
  bool gone_ = false;
  SentNumbers sent_{};
  std::deque<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> unpainted_;
  std::chrono::steady_clock::time_point window_start_{};
  int window_messages_ = 0;
};

}  // namespace tamsel
