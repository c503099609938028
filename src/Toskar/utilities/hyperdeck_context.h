#pragma once
// What the HyperDeck operations talk through: the connector (plain TCP unless
// a test gives its own), the console, and the pauses and bounds of a session.
#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

#include "Toskar/utilities/hyperdeck_link.h"

namespace tamsel {

struct HyperDeckTimings {
  std::chrono::milliseconds connect{5000};
  // The device is given time to settle before and after the handshake.
  std::chrono::milliseconds before_handshake{500};
  std::chrono::milliseconds after_handshake{100};
  std::chrono::milliseconds after_protocol_response{100};
  // A reply that brings no new byte for this long is taken as it stands.
  std::chrono::milliseconds reply_idle{3000};
};

struct HyperDeckContext {
  HyperDeckConnector* connector = nullptr;  // nullptr: plain TCP
  std::ostream* console = nullptr;          // nullptr: standard output
  HyperDeckTimings timings;

  HyperDeckConnector& connector_to_use() const;
  void console_line(std::string_view text) const;
};

// The text form of a duration in seconds: 3.0, 0.25.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace tamsel
