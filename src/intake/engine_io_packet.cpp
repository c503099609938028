/*
 * Splits and builds Engine.IO text packets and reads the open handshake. The type digit is cast
 * straight to EngineIoType, because the enum values are the digit characters themselves. The open
 * packet's JSON must give a text sid and two heartbeat times, each bounded to one day.
 */
#include "intake/engine_io_packet.h"


#include "core/json.h"
#include "core/json_input.h"

namespace tamsel {

namespace {

// A whole number of milliseconds from 0 up to a day; a longer heartbeat
// would leave a dead link unnoticed for ever.
std::optional<std::chrono::milliseconds> heartbeat_field(const Json& open, const char* key) {
  // One day is 86400000 milliseconds.
  constexpr long long day_ms = 24LL * 60 * 60 * 1000;
  const auto found = open.find(key);
  // Only a JSON integer counts; 25000.0 as a double is refused.
  if (found == open.end() || !found->is_number_integer()) return std::nullopt;
  const long long value = found->get<long long>();
  if (value < 0 || value > day_ms) return std::nullopt;
  return std::chrono::milliseconds(value);
}

}  // namespace

std::optional<EngineIoPacket> decode_engine_io_packet(std::string_view text) {
  // Only '0' to '6' are known types, so "" and "7x" give none; the data after the digit may be
  // empty.
  if (text.empty() || text.front() < '0' || text.front() > '6') return std::nullopt;
  return EngineIoPacket{static_cast<EngineIoType>(text.front()), std::string(text.substr(1))};
}

std::string encode_engine_io_packet(EngineIoType type, std::string_view data) {
  // A ping with no data encodes as "2".
  std::string text(1, static_cast<char>(type));
  text.append(data);
  return text;
}

std::optional<EngineIoOpen> decode_engine_io_open(std::string_view data) {
  const Json open = parse_json_or_discarded(data);
  // Whatever does not come back as a JSON object gives none.
  if (!open.is_object()) return std::nullopt;
  const auto sid = open.find("sid");
  const auto interval = heartbeat_field(open, "pingInterval");
  const auto timeout = heartbeat_field(open, "pingTimeout");
  if (sid == open.end() || !sid->is_string() || !interval || !timeout) return std::nullopt;
  return EngineIoOpen{sid->get<std::string>(), *interval, *timeout};
}

}  // namespace tamsel
