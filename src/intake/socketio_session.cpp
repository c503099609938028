/*
 * Drives one Socket.IO client session over a SocketIoLink. join waits for the Engine.IO open
 * packet, sends a connect and waits for the server's connect; run then reads frames until the
 * session ends. Every frame passes through handle, which answers pings, counts down binary
 * attachments and hands message packets to handle_socketio. handle_socketio passes
 * default-namespace events to the sink and answers their acks. link_broken_, joined_ and
 * server_disconnected_ decide in the destructor whether the link is closed, and whether a
 * disconnect packet is sent first.
 */
#include "intake/socketio_session.h"

#include "core/console.h"
#include "core/render.h"

namespace tamsel {

namespace {

using Clock = std::chrono::steady_clock;

// The start of a packet, for a diagnostic line.
std::string packet_head(std::string_view text) {
  constexpr std::size_t shown = 100;
  return quoted_form(text.substr(0, shown)) + (text.size() > shown ? "..." : "");
}

std::string refusal_text(const std::optional<Json>& data) {
  if (data && data->is_object()) {
    const auto message = data->find("message");
    if (message != data->end()) return text_form(*message);
  }
  return data ? text_form(*data) : std::string("no reason given");
}

// A packet to the default namespace, as the Engine.IO message that carries it.
std::string socketio_message(SocketIoType type, std::optional<std::uint64_t> ack_id = std::nullopt,
                             std::optional<Json> data = std::nullopt) {
  SocketIoPacket packet;
  packet.type = type;
  packet.ack_id = ack_id;
  packet.data = std::move(data);
  return encode_engine_io_packet(EngineIoType::message, encode_socketio_packet(packet));
}

std::string milliseconds_text(std::chrono::milliseconds duration) {
  return text_form(Json(static_cast<long long>(duration.count()))) + " ms";
}

}  // namespace

SocketIoSession::SocketIoSession(std::unique_ptr<SocketIoLink> link, SessionTimeouts timeouts)
    : link_(std::move(link)), timeouts_(timeouts) {}

void SocketIoSession::join() {
  // One deadline covers both the open packet and the server's connect answer, so the whole
  // handshake must fit within timeouts_.handshake.
  const auto deadline = Clock::now() + timeouts_.handshake;
  const std::string late = "the scoring service did not answer within " + milliseconds_text(timeouts_.handshake);
  const LinkFrame first = read_until(deadline, late);
  const auto packet = decode_engine_io_packet(first.data);
  const auto open = packet && packet->type == EngineIoType::open ? decode_engine_io_open(packet->data) : std::nullopt;
  if (first.binary || !open) {
    throw LinkError(LinkFailure::failed,
                    "the scoring service did not open an Engine.IO session; it sent " + packet_head(first.data));
  }
  open_ = *open;
  // The server must ping within interval plus timeout: with 25000 and 20000 ms, that is 45000 ms
  // from now, renewed at each ping.
  ping_deadline_ = Clock::now() + open_.ping_interval + open_.ping_timeout;
  send(socketio_message(SocketIoType::connect));
  for (;;) {
    // With no sink, events that arrive before the connect answer are dropped, but their acks are
    // still answered.
    const Step step = handle(read_until(deadline, late), nullptr);
    joined_ = step == Step::joined;
    if (joined_) return;
    if (step == Step::ended) throw LinkError(LinkFailure::failed, end_reason_);
  }
}

SocketIoSession::~SocketIoSession() {
  // A link that failed or timed out is left alone. A disconnect packet is sent only if this side
  // joined and the server has not already ended the session.
  if (link_broken_) return;
  const bool say_goodbye = joined_ && !server_disconnected_;
  link_->close(say_goodbye ? farewell() : std::string(), timeouts_.close);
}

std::string SocketIoSession::farewell() { return socketio_message(SocketIoType::disconnect); }

SessionEnd SocketIoSession::run(const EventSink& sink) {
  const std::string dead = "no ping from the scoring service within " +
                           milliseconds_text(open_.ping_interval + open_.ping_timeout) + "; the link is dead";
  try {
    for (;;) {
      // The second value is false when the server sent a disconnect packet.
      if (handle(read_until(ping_deadline_, dead), &sink) == Step::ended) return {end_reason_, !server_disconnected_};
    }
  } catch (const LinkError& e) {
    // An interruption is reported with false, and every other link failure with true.
    return {e.what(), e.failure() != LinkFailure::interrupted};
  }
}

LinkFrame SocketIoSession::read_until(Clock::time_point deadline, const std::string& late) {
  // Rounded up, so a deadline less than a millisecond away still gets one read rather than an
  // immediate time-out.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  try {
    if (left > std::chrono::milliseconds::zero()) return link_->read(left);
  } catch (const LinkError& e) {
    // Only an interruption leaves the link usable for closing. A link time-out falls through and
    // is rethrown with the caller's message.
    link_broken_ = e.failure() != LinkFailure::interrupted;
    if (e.failure() != LinkFailure::timed_out) throw;
  }
  link_broken_ = true;
  throw LinkError(LinkFailure::timed_out, late);
}

void SocketIoSession::send(const std::string& text) {
  try {
    link_->write(text, timeouts_.write);
  } catch (const LinkError& e) {
    link_broken_ = e.failure() != LinkFailure::interrupted;
    throw;
  }
}

SocketIoSession::Step SocketIoSession::handle(const LinkFrame& frame, const EventSink* sink) {
  if (frame.binary) {
    // Binary frames never carry a packet. The count only tracks attachments announced by the last
    // Socket.IO packet, and extra frames are ignored.
    if (attachments_to_skip_ > 0) --attachments_to_skip_;
    return Step::more;
  }
  const auto packet = decode_engine_io_packet(frame.data);
  if (!packet) {
    console_line("Socket.IO: skipped a malformed Engine.IO packet " + packet_head(frame.data));
    return Step::more;
  }
  switch (packet->type) {
    case EngineIoType::ping:
      ping_deadline_ = Clock::now() + open_.ping_interval + open_.ping_timeout;
      send(encode_engine_io_packet(EngineIoType::pong, packet->data));
      return Step::more;
    case EngineIoType::message:
      return handle_socketio(packet->data, sink);
    case EngineIoType::close:
      return end("the scoring service closed the Engine.IO session");
    default:
      return Step::more;
  }
}

SocketIoSession::Step SocketIoSession::handle_socketio(const std::string& text, const EventSink* sink) {
  const auto packet = decode_socketio_packet(text);
  if (!packet) {
    console_line("Socket.IO: skipped a malformed packet " + packet_head(text));
    return Step::more;
  }
  // Set before the namespace check, so attachments of packets to other namespaces are still
  // skipped.
  attachments_to_skip_ = packet->attachments;
  if (packet->nsp != "/") return Step::more;
  switch (packet->type) {
    case SocketIoType::connect:
      return Step::joined;
    case SocketIoType::connect_error:
      return end("the scoring service refused the connection: " + refusal_text(packet->data));
    case SocketIoType::disconnect:
      server_disconnected_ = true;
      return end("the scoring service ended the session");
    case SocketIoType::event:
      // The decoder rejects events whose data is not an array starting with the name, so
      // socketio_event has a value here.
      if (sink != nullptr) (*sink)(*socketio_event(*packet));
      answer_ack(*packet);
      return Step::more;
    case SocketIoType::binary_event:
      console_line("Socket.IO: skipped the binary event " + text_form(packet->data->front()) +
                   "; binary attachments are not supported");
      answer_ack(*packet);
      return Step::more;
    default:
      return Step::more;
  }
}

SocketIoSession::Step SocketIoSession::end(std::string reason) {
  end_reason_ = std::move(reason);
  return Step::ended;
}

void SocketIoSession::answer_ack(const SocketIoPacket& packet) {
  if (!packet.ack_id) return;
  // The ack carries an empty argument list; nothing is sent for events that asked for no ack.
  send(socketio_message(SocketIoType::ack, packet.ack_id, Json::array()));
}

}  // namespace tamsel
