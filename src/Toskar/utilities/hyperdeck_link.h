#pragma once
// The connection to a HyperDeck recorder, behind an interface so that tests
// can stand in for the network (and so that no test ever reaches a real
// device address), and the context the HyperDeck operations talk through:
// the connector (plain TCP unless a test gives its own), the console, and the
// pauses and bounds of a session.
#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tamsel {

// A connection that could not be opened, written or read.
class HyperDeckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One open connection; closed when destroyed.
class HyperDeckLink {
 public:
  virtual ~HyperDeckLink() = default;

  // Sends all of `bytes`; throws HyperDeckError.
  virtual void send(std::string_view bytes) = 0;

  // Up to `max_bytes` bytes as soon as some arrive: "" when the device closed
  // the connection, nothing when `idle` passed without a byte. Throws HyperDeckError.
  virtual std::optional<std::string> read_some(std::size_t max_bytes, std::chrono::milliseconds idle) = 0;
};

class HyperDeckConnector {
 public:
  virtual ~HyperDeckConnector() = default;

  // Opens a connection to `host` (an IP address text, never a name to look
  // up) within `timeout`; throws HyperDeckError.
  virtual std::unique_ptr<HyperDeckLink> connect(const std::string& host, unsigned short port,
                                                 std::chrono::milliseconds timeout) = 0;
};

// Plain TCP with every connect, write and read bounded in time.
HyperDeckConnector& tcp_hyperdeck_connector();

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

}  // namespace tamsel
