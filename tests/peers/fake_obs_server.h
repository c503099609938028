#pragma once
// A fake obs-websocket protocol-5 server on 127.0.0.1, on its own thread,
// modelled on a real OBS Studio 29: it checks the authentication string,
// answers SetInputSettings with success or OBS's failed status, closes with
// OBS's codes, can hang or delay on demand, and records what it received.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "peers/fake_obs_replies.h"

namespace tamsel::testing {

// Where a session stops answering (it keeps reading, so a client that gives
// up and closes ends it).
enum class ObsHang { none, before_upgrade, before_hello, before_identified, before_response, before_close };

struct FakeObsOptions {
  // 0: a free port. A test that takes OBS's own port 4455 locks it (port4455).
  unsigned short port = 0;
  // Empty: the Hello asks for no authentication.
  std::string password;
  std::vector<std::string> inputs = {"MessageEvent", "MessageMid",   "MessageTop",
                                     "MessageBoard", "MessageOrder", "MessageBoardColor"};
  ObsHang hang = ObsHang::none;
  std::chrono::milliseconds response_delay{0};
  // Send an event and another request's failed response before each response.
  bool noise_before_response = false;
  // The collection's scenes (none: one holding every input), the program
  // scene (empty: the first) and the version GetVersion gives.
  std::vector<FakeObsScene> scenes = {};
  std::string program_scene = {};
  std::string obs_version = "29.0.2";
};

class FakeObsServer {
 public:
  explicit FakeObsServer(FakeObsOptions options = {});
  ~FakeObsServer();
  FakeObsServer(const FakeObsServer&) = delete;
  FakeObsServer& operator=(const FakeObsServer&) = delete;

  unsigned short port() const;

  // From the next step of every session on: stop answering at `hang`, or
  // (ObsHang::none) answer again.
  void set_hang(ObsHang hang);
  // A hung OBS: the server takes no part in any connection (the system
  // still accepts them) until thaw(); no pong, no answer. The destructor thaws.
  void freeze();
  void thaw();
  // Cuts every open session without a close frame, as a network that fails
  // does; the server goes on taking new ones.
  void drop_sessions();
  // As OBS does when its WebSocket password is changed: every open session
  // is closed with code 1001, and new ones must use `password`.
  void change_password(std::string password);

  // Every text frame received from clients, in order.
  std::vector<std::string> received() const;
  // The "d" object of every request frame received, and of every request
  // inside a RequestBatch, in order.
  std::vector<Json> requests() const;
  // The number of requests in each RequestBatch received.
  std::vector<std::size_t> batch_sizes() const;
  // How many WebSocket sessions clients opened, and pings they sent (each answered).
  std::size_t sessions() const;
  std::size_t pings() const;
  // The Sec-WebSocket-Protocol header of every upgrade request.
  std::vector<std::string> subprotocols() const;
  // The close codes that clients sent.
  std::vector<int> client_close_codes() const;
  // The names of the collection's inputs, those created by clients last.
  std::vector<std::string> inputs() const;

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace tamsel::testing
