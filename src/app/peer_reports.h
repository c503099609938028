#pragma once
// The OBS writer's and the relay's own reports of their state, as the
// console's lines show them.
#include <string>

#include "app/peer_status.h"
#include "intake/legacy_tcp_relay.h"

namespace tamsel {

struct ObsStateChange;

// How the console shows the OBS writer's connection state.
PeerState obs_peer_state(const ObsStateChange& change);
// The OBS line with what to do while OBS cannot be used: the hint "open
// Connections to set up OBS" ("unreachable since 14:03:27: open Connections
// to set up OBS"), unless the state has a hint of its own; a working OBS is
// shown as it is.
PeerState with_setup_hint(PeerState state);
// The OBS line before OBS was first tried: "no password set" with that hint
// when no password is known, "not known yet" otherwise.
PeerState obs_first_state(bool password_known, WallTime now);
// The relay's line: "listening, n connections", or "not listening: {reason}", where the reason
// of a port that cannot be bound names the address and that it is tried again.
PeerState relay_peer_state(const SocketIORelayServer::ListenState& state, WallTime now);

}  // namespace tamsel
