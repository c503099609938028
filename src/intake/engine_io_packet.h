#pragma once
// Engine.IO 4 packets as they travel in WebSocket text frames: one type
// digit followed by the packet's data, and the handshake the server opens
// every session with.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

enum class EngineIoType : char {
  open = '0',
  close = '1',
  ping = '2',
  pong = '3',
  message = '4',
  upgrade = '5',
  noop = '6',
};

struct EngineIoPacket {
  EngineIoType type = EngineIoType::noop;
  std::string data;
};

// The packet in `text`; nothing when it is empty or its type is unknown.
std::optional<EngineIoPacket> decode_engine_io_packet(std::string_view text);

std::string encode_engine_io_packet(EngineIoType type, std::string_view data = {});

// The open packet's settings the client lives by.
struct EngineIoOpen {
  std::string sid;
  std::chrono::milliseconds ping_interval{0};
  std::chrono::milliseconds ping_timeout{0};
};

// The open packet's JSON; nothing when it is not an object with a text "sid"
// and non-negative whole "pingInterval" and "pingTimeout".
std::optional<EngineIoOpen> decode_engine_io_open(std::string_view data);

}  // namespace tamsel
