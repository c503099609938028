#include "app/graphics_line.h"

namespace tamsel {

namespace {

// A page paints an update within a few frames; longer than this is worth a look.
constexpr std::chrono::seconds kSlowPaint{2};

}  // namespace

PeerState graphics_pages_state(const GraphicsPages& pages, WallTime now) {
  if (pages.connected == 0) return {"no page connected", PeerTone::idle, now};
  std::string text = std::to_string(pages.connected) + (pages.connected == 1 ? " page connected" : " pages connected");
  if (pages.oldest_unpainted && *pages.oldest_unpainted >= kSlowPaint) {
    text += "; an update waits " + std::to_string(pages.oldest_unpainted->count()) + " s to be painted";
    return {text, PeerTone::waiting, now};
  }
  return {text, PeerTone::good, now};
}

PeerState graphics_off_state(WallTime now) { return {"off: no host set", PeerTone::idle, now}; }

PeerState graphics_not_listening_state(const std::string& reason, WallTime now) {
  return {"not listening: " + reason, PeerTone::fault, now};
}

}  // namespace tamsel
