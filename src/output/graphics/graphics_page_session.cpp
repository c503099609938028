/*
 * Runs one page's WebSocket on the server thread. start accepts the handshake with timeouts and a
 * size limit, and accepted registers the session with the hub and sends the full state. After
 * that, reads and writes run as chains of async calls, each keeping the session alive through
 * shared_from_this. Only one write is ever pending: writing_ blocks wake, and sent calls wake
 * again for the next change. Each message's number and send time wait in unpainted_ until the page
 * acknowledges them, and lost marks the session gone and removes it from the hub.
 */
#include "output/graphics/graphics_page_session.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

#include "core/json_input.h"

namespace tamsel {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// A page's message holds one number; anything deeper is not one of ours.
constexpr std::size_t kMessageDepth = 4;

}  // namespace

// An empty page name becomes "without a name" in the log lines.
GraphicsPageSession::GraphicsPageSession(beast::tcp_stream stream, GraphicsHub& hub, GraphicsConnectionSlot slot,
                                         std::string page, std::string peer)
    : socket_(std::move(stream)),
      hub_(hub),
      slot_(std::move(slot)),
      page_(page.empty() ? "without a name" : std::move(page)),
      peer_(std::move(peer)) {}

// Removal also happens here, so a session that ends without going through lost still leaves the
// hub.
GraphicsPageSession::~GraphicsPageSession() { hub_.remove_page(*this); }

void GraphicsPageSession::start(Request request) {
  // The TCP stream's own timer is turned off, and the WebSocket timeouts set next take over.
  beast::get_lowest_layer(socket_).expires_never();
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = hub_.limits().request_time;
  timeout.idle_timeout = hub_.limits().page_silence;
  timeout.keep_alive_pings = true;
  socket_.set_option(timeout);
  socket_.read_message_max(hub_.limits().frame_bytes);
  socket_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, "Tamsel graphics"); }));
  socket_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->accepted(error); });
}

void GraphicsPageSession::accepted(beast::error_code error) {
  if (error) {
    lost(error.message());
    return;
  }
  open_ = true;
  hub_.add_page(*this);
  hub_.log("Graphics page " + page_ + " connected (" + peer_ + ")");
  // The state is queued in unpainted_ under the newest change number at this moment, so the page's
  // ack of that number clears it.
  const std::uint64_t number = hub_.on_air().last_number();
  send(hub_.on_air().state_message(sent_), number);
  read();
}

void GraphicsPageSession::read() {
  socket_.async_read(incoming_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->received(error); });
}

void GraphicsPageSession::received(beast::error_code error) {
  if (error) {
    lost(error == websocket::error::closed ? "it closed" : error.message());
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // Messages are counted in one-second windows; the first message after a window ends starts a new
  // window at zero.
  if (now - window_start_ >= std::chrono::seconds(1)) {
    window_start_ = now;
    window_messages_ = 0;
  }
  // Over the limit, the session is marked lost, then closed with a policy error, and no further
  // read is started.
  if (++window_messages_ > hub_.limits().messages_per_second) {
    lost("it sent more than " + std::to_string(hub_.limits().messages_per_second) + " messages in a second");
    socket_.async_close(websocket::close_code::policy_error, [self = shared_from_this()](beast::error_code) {});
    return;
  }
  take_message(beast::buffers_to_string(incoming_.data()));
  // The buffer is emptied so the next read does not append to this message.
  incoming_.consume(incoming_.size());
  read();
}

void GraphicsPageSession::take_message(const std::string& text) {
  const Json message = parse_json_or_discarded(text, kMessageDepth);
  // Text that is not JSON, too deep, not an object or without an unsigned "ack" is ignored, and
  // the socket stays open.
  if (!message.is_object()) return;
  const auto ack = message.find("ack");
  if (ack == message.end() || !ack->is_number_unsigned()) return;
  // Drops queued sends from the front for as long as the front's number is at or below the
  // acknowledged one.
  const auto painted = ack->get<std::uint64_t>();
  while (!unpainted_.empty() && unpainted_.front().first <= painted) unpainted_.pop_front();
}

void GraphicsPageSession::wake() {
  // Nothing is sent before the handshake, while a write is pending or after loss; sent calls wake
  // again once the write ends.
  if (!open_ || writing_ || gone_) return;
  std::uint64_t number = 0;
  if (auto message = hub_.on_air().next_message(sent_, number)) send(std::move(*message), number);
}

void GraphicsPageSession::send(std::string message, std::uint64_t number) {
  writing_ = true;
  // Kept in a member, because the buffer given to async_write must live until the write completes.
  outgoing_ = std::move(message);
  unpainted_.emplace_back(number, std::chrono::steady_clock::now());
  socket_.text(true);
  socket_.async_write(boost::asio::buffer(outgoing_),
                      [self = shared_from_this()](beast::error_code error, std::size_t) { self->sent(error); });
}

void GraphicsPageSession::sent(beast::error_code error) {
  writing_ = false;
  if (error) {
    lost(error.message());
    return;
  }
  wake();
}

std::optional<std::chrono::steady_clock::time_point> GraphicsPageSession::oldest_unpainted() const {
  if (unpainted_.empty()) return std::nullopt;
  return unpainted_.front().second;
}

void GraphicsPageSession::lost(const std::string& reason) {
  // Runs once, so a failed read and a failed write do not both remove and log; only a session that
  // completed its handshake is logged.
  if (gone_) return;
  gone_ = true;
  hub_.remove_page(*this);
  if (open_) hub_.log("Graphics page " + page_ + " lost (" + peer_ + "): " + reason);
}

}  // namespace tamsel
