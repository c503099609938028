#pragma once
// The console's "Graphics" line: how many pages (browser sources) are
// connected and whether one is behind with painting.
#include <string>

#include "app/peer_status.h"
#include "output/graphics/graphics_hub.h"

namespace tamsel {

// "no page connected" (grey); "1 page connected", "3 pages connected"
// (green); with an update sent more than 2 s ago and not yet painted,
// "2 pages connected; an update waits 5 s to be painted" (amber).
PeerState graphics_pages_state(const GraphicsPages& pages, WallTime now);

// "off: no host set" (grey), "not listening: {reason}" (red).
PeerState graphics_off_state(WallTime now);
PeerState graphics_not_listening_state(const std::string& reason, WallTime now);

}  // namespace tamsel
