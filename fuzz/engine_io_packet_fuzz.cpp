// Any WebSocket text frame from the scoring service: the Engine.IO and
// Socket.IO decoders either refuse it or return a packet that the encoder
// writes back into the same packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "intake/engine_io_packet.h"
#include "intake/socketio_packet.h"

namespace {

bool same(const tamsel::SocketIoPacket& a, const tamsel::SocketIoPacket& b) {
  // Compared in JSON form: a number too large for a double reads as infinity
  // and writes as null, which then reads as null.
  const auto json = [](const tamsel::SocketIoPacket& p) { return p.data ? p.data->dump() : std::string("-"); };
  return a.type == b.type && a.attachments == b.attachments && a.nsp == b.nsp && a.ack_id == b.ack_id &&
         json(a) == json(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto engine = tamsel::decode_engine_io_packet(frame);
  if (!engine) return 0;
  if (engine->type == tamsel::EngineIoType::open) (void)tamsel::decode_engine_io_open(engine->data);
  const auto packet = tamsel::decode_socketio_packet(engine->data);
  if (!packet) return 0;
  const auto again = tamsel::decode_socketio_packet(tamsel::encode_socketio_packet(*packet));
  if (!again || !same(*packet, *again)) std::abort();
  if (const auto event = tamsel::socketio_event(*packet)) {
    if (event->args.size() + 1 != packet->data->size()) std::abort();
  }
  return 0;
}
