/*
 * Wires each client notification and named event to the listener method that handles it. Every
 * lambda captures the listener by reference, so the listener must stay alive as long as the client
 * may call these handlers.
 */
#include "app/scoring_service_handlers.h"

namespace tamsel {

void register_handlers(SocketIoClient& sio, ScoringServiceListener& listener) {
  sio.on_connect([&listener] { listener.connect(); });
  sio.on_disconnect([&listener] { listener.disconnect(); });
  sio.on_reconnect_wait([&listener](std::chrono::milliseconds wait) { listener.reconnect_wait(wait); });
  sio.on("message", [&listener](const std::vector<Json>& args) { listener.on_message(args); });
  sio.on("skier_upcoming", [&listener](const std::vector<Json>& args) { listener.on_skier_upcoming(args); });
  sio.on("boat_in", [&listener](const std::vector<Json>& args) { listener.on_boat_in(args); });
  sio.on("boat_out", [&listener](const std::vector<Json>& args) { listener.on_boat_out(args); });
  sio.on("score", [&listener](const std::vector<Json>& args) { listener.on_score(args); });
}

}  // namespace tamsel
