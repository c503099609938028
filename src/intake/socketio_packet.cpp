/*
 * Decodes and encodes Socket.IO packet text: a type digit, for binary types an attachment count
 * and '-', an optional namespace up to a comma, an optional numeric ack id, then JSON data.
 * Decoding checks the data's shape against the type and returns nothing on any mismatch;
 * socketio_event then splits a decoded event into its name and arguments.
 */
#include "intake/socketio_packet.h"

#include <cctype>

#include "core/json_input.h"

namespace tamsel {

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The digits at the front of `rest`, consumed; nothing when there are none
// or they overflow 64 bits.
std::optional<std::uint64_t> take_number(std::string_view& rest) {
  std::uint64_t value = 0;
  std::size_t length = 0;
  for (; length < rest.size() && is_digit(rest[length]); ++length) {
    const auto digit = static_cast<std::uint64_t>(rest[length] - '0');
    // Overflow test before multiplying: value*10+digit exceeds UINT64_MAX exactly when value >
    // (UINT64_MAX-digit)/10, so 18446744073709551615 followed by one more digit fails.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (length == 0) return std::nullopt;
  // rest is consumed only on success; on overflow it is left as it was.
  rest.remove_prefix(length);
  return value;
}

bool is_binary(SocketIoType type) { return type == SocketIoType::binary_event || type == SocketIoType::binary_ack; }

bool data_fits(SocketIoType type, const std::optional<Json>& data) {
  // connect takes no data or an object, disconnect none, connect_error an object or string, events
  // a non-empty array headed by a string name, acks any array.
  switch (type) {
    case SocketIoType::connect:
      return !data || data->is_object();
    case SocketIoType::disconnect:
      return !data;
    case SocketIoType::connect_error:
      return data && (data->is_object() || data->is_string());
    case SocketIoType::event:
    case SocketIoType::binary_event:
      return data && data->is_array() && !data->empty() && data->front().is_string();
    case SocketIoType::ack:
    case SocketIoType::binary_ack:
      return data && data->is_array();
  }
  return false;
}

}  // namespace

std::optional<SocketIoPacket> decode_socketio_packet(std::string_view text) {
  // The type is cast straight from the character, just as encode casts it straight back.
  if (text.empty() || text.front() < '0' || text.front() > '6') return std::nullopt;
  SocketIoPacket packet;
  packet.type = static_cast<SocketIoType>(text.front());
  std::string_view rest = text.substr(1);
  if (is_binary(packet.type)) {
    const auto attachments = take_number(rest);
    // A binary packet must read like "51-": a count, then '-'; a count too big for size_t is
    // refused.
    if (!attachments || rest.empty() || rest.front() != '-' || *attachments > SIZE_MAX) return std::nullopt;
    packet.attachments = static_cast<std::size_t>(*attachments);
    rest.remove_prefix(1);
  }
  // A namespace runs from '/' to the first comma; with no comma the whole rest is the namespace,
  // so "0/admin" gives nsp "/admin" and no data.
  if (!rest.empty() && rest.front() == '/') {
    const auto comma = rest.find(',');
    packet.nsp = std::string(rest.substr(0, comma));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  // Digits right after the type or namespace are the ack id: "212["ok"]" gives ack id 12.
  if (!rest.empty() && is_digit(rest.front())) {
    packet.ack_id = take_number(rest);
    if (!packet.ack_id) return std::nullopt;
  }
  if (!rest.empty()) {
    // The packet's array holds the event name and the arguments: each argument
    // may nest as deep as any other value from outside.
    Json data = parse_json_or_discarded(rest, MAX_JSON_DEPTH + 1);
    // Malformed or too deeply nested JSON refuses the whole packet.
    if (data.is_discarded()) return std::nullopt;
    packet.data = std::move(data);
  }
  if (!data_fits(packet.type, packet.data)) return std::nullopt;
  return packet;
}

std::string encode_socketio_packet(const SocketIoPacket& packet) {
  std::string text(1, static_cast<char>(packet.type));
  if (is_binary(packet.type)) text += std::to_string(packet.attachments) + "-";
  // A namespace of "/" is written as nothing.
  if (packet.nsp != "/") text += packet.nsp + ",";
  if (packet.ack_id) text += std::to_string(*packet.ack_id);
  if (packet.data) text += packet.data->dump();
  return text;
}

std::optional<SocketIoEvent> socketio_event(const SocketIoPacket& packet) {
  // data_fits ensures a non-empty array headed by a string, so front() and get<std::string>()
  // below have a value to read.
  if (packet.type != SocketIoType::event || !data_fits(packet.type, packet.data)) return std::nullopt;
  SocketIoEvent event{packet.data->front().get<std::string>(), {}};
  event.args.assign(packet.data->begin() + 1, packet.data->end());
  return event;
}

}  // namespace tamsel
