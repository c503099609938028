#pragma once
// Stand-ins for the network in the HyperDeck tests, so that no test ever
// reaches a device address: a connector that records what it was asked for
// and either refuses or goes to a loopback port instead, and a connector
// whose connection replays scripted read results.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Toskar/utilities/hyperdeck_link.h"
#include "support/event_wait.h"

namespace tamsel::testing {

struct ConnectRequest {
  std::string host;
  unsigned short port;
  std::chrono::milliseconds timeout;
};

class RecordingConnector final : public HyperDeckConnector {
 public:
  // Without a port every request is refused; with one, each goes to 127.0.0.1 on it.
  explicit RecordingConnector(std::optional<unsigned short> loopback_port = std::nullopt)
      : loopback_port_(loopback_port) {}

  std::unique_ptr<HyperDeckLink> connect(const std::string& host, unsigned short port,
                                         std::chrono::milliseconds timeout) override {
    requests.push_back({host, port, timeout});
    if (!loopback_port_) throw HyperDeckError("refused by the test");
    return tcp_hyperdeck_connector().connect("127.0.0.1", *loopback_port_, timeout);
  }

  std::vector<ConnectRequest> requests;

 private:
  std::optional<unsigned short> loopback_port_;
};

// One read result: bytes, "" for a closed connection, nothing for a wait that ran out.
using ReadResult = std::optional<std::string>;

struct ScriptedSession {
  std::vector<ReadResult> reads;  // after the last one, every wait runs out
  bool send_fails = false;
  std::vector<std::string> sent;
  std::size_t reads_taken = 0;
  bool closed = false;
};

class ScriptedLink final : public HyperDeckLink {
 public:
  explicit ScriptedLink(ScriptedSession& session) : session_(session) {}
  ~ScriptedLink() override { session_.closed = true; }

  void send(std::string_view bytes) override {
    if (session_.send_fails) throw HyperDeckError("send refused by the test");
    session_.sent.emplace_back(bytes);
  }

  std::optional<std::string> read_some(std::size_t, std::chrono::milliseconds) override {
    if (session_.reads_taken >= session_.reads.size()) return std::nullopt;
    return session_.reads[session_.reads_taken++];
  }

 private:
  ScriptedSession& session_;
};

// Every connection it opens plays the same session.
class ScriptedConnector final : public HyperDeckConnector {
 public:
  explicit ScriptedConnector(ScriptedSession& session) : session_(session) {}

  std::unique_ptr<HyperDeckLink> connect(const std::string&, unsigned short, std::chrono::milliseconds) override {
    session_.closed = false;
    return std::make_unique<ScriptedLink>(session_);
  }

 private:
  ScriptedSession& session_;
};

// A context without the device's settling pauses, writing to `console`;
// `connector` nullptr is plain TCP.
inline HyperDeckContext quick_context(HyperDeckConnector* connector, std::ostream& console,
                                      std::chrono::milliseconds reply_idle) {
  HyperDeckContext context;
  context.connector = connector;
  context.console = &console;
  context.timings = {EVENT_WAIT_LIMIT, {}, {}, {}, reply_idle};
  return context;
}

}  // namespace tamsel::testing
