#pragma once
// A fake HyperDeck recorder on a loopback address, on its own thread. It
// answers the protocol handshake line, answers each command line with a
// scripted reply (written in pieces with a pause between them, optionally
// closing the connection afterwards, as a device that goes away mid-reply),
// and records every line it received. Connections that send nothing, like
// the probes of a scan, are simply let go.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::testing {

struct FakeHyperDeckReply {
  std::vector<std::string> pieces;  // written one after another
  bool close_after = false;
};

struct FakeHyperDeckOptions {
  std::string address = "127.0.0.1";
  std::string protocol_response = "500 connection info:\r\nprotocol version: 1.18\r\nmodel: HyperDeck Studio\r\n\r\n";
  // By command line (without its line end); other commands get "100 syntax error\r\n".
  std::map<std::string, FakeHyperDeckReply> replies = {{"stop", {{"200 ok\r\n"}}}};
  std::chrono::milliseconds piece_pause{50};
};

class FakeHyperDeckServer {
 public:
  explicit FakeHyperDeckServer(FakeHyperDeckOptions options = {});
  ~FakeHyperDeckServer();
  FakeHyperDeckServer(const FakeHyperDeckServer&) = delete;
  FakeHyperDeckServer& operator=(const FakeHyperDeckServer&) = delete;

  unsigned short port() const;

  // Every line received from any client, in order, without its line end.
  std::vector<std::string> received() const;

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace tamsel::testing
