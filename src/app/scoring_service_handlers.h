#pragma once
// The scoring service's events wired to the listener's handlers.
#include "app/scoring_service_listener.h"
#include "intake/socketio_client.h"

namespace tamsel {

// Registers "connect", "disconnect" and the five events on `sio`; nothing
// connects. The listener outlives the client's connections.
void register_handlers(SocketIoClient& sio, ScoringServiceListener& listener);

}  // namespace tamsel
