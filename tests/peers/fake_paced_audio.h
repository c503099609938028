#pragma once
// Audio sent the way a voice service that is still synthesising sends it: in
// a few chunks some time apart, the rest on request only once the listener
// has heard the first, and, on request, cut off after some of them by
// closing the TCP connection without a word. Remembers when each chunk of the
// last sending went out.
#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "peers/fake_tls_listener.h"

namespace tamsel::testing {

struct AudioPacing {
  // 0: unpaced, in pieces of the service's own size, all at once.
  int chunks = 0;
  // Before each chunk.
  std::chrono::milliseconds interval{0};
  // After this many chunks the TCP connection is closed; -1: never.
  int cut_after = -1;
  // When set, the chunks after the first wait until it holds (at most
  // EVENT_WAIT_LIMIT): a service slower than any listener.
  std::function<bool()> rest_waits_for = nullptr;
};

class PacedAudio {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PacedAudio(AudioPacing pacing) : pacing_(pacing) {}

  // Hands `audio` to `write` chunk by chunk (pieces of `unpaced_bytes` when
  // unpaced). False when it cut the connection of `tls`.
  bool send(std::string_view audio, std::size_t unpaced_bytes, TlsSocket& tls,
            const std::function<void(std::string_view)>& write);

  std::vector<Clock::time_point> sent() const;

 private:
  AudioPacing pacing_;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> sent_;
};

}  // namespace tamsel::testing
