#pragma once
// Socket.IO 5 packets, carried in Engine.IO message packets:
//   <type>[<attachments>-][<namespace>,][<ack id>][<JSON>]
// with the namespace written only when it is not "/".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tamsel {

enum class SocketIoType : char {
  connect = '0',
  disconnect = '1',
  event = '2',
  ack = '3',
  connect_error = '4',
  binary_event = '5',
  binary_ack = '6',
};

struct SocketIoPacket {
  SocketIoType type = SocketIoType::event;
  std::size_t attachments = 0;  // binary events and acks only
  std::string nsp = "/";
  std::optional<std::uint64_t> ack_id;
  std::optional<Json> data;
};

// The packet in `text`; nothing when it is malformed: an unknown type, a bad
// attachment count or ack id, JSON that does not parse or nests too deep, or
// data that does not fit the type (an event needs an array whose first
// element is the event's name).
std::optional<SocketIoPacket> decode_socketio_packet(std::string_view text);

std::string encode_socketio_packet(const SocketIoPacket& packet);

// An event's name and its arguments, decoded JSON values in order.
struct SocketIoEvent {
  std::string name;
  std::vector<Json> args;
};

// The event an event packet carries; nothing for other packets.
std::optional<SocketIoEvent> socketio_event(const SocketIoPacket& packet);

}  // namespace tamsel
