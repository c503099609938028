#pragma once
// The real Socket.IO v4 server of socketio_server.mjs, run by Node on an
// ephemeral loopback port over TLS, steered by commands and watched through
// the lines it reports.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "core/json.h"

namespace tamsel::testing {

// The heartbeat the server announces: a ping every `ping_interval_ms`, a
// pong due within `ping_timeout_ms` (the client calls the link dead when no
// ping comes within their sum). Keep the time-out long unless the test is
// about a dead link: a busy machine answers late.
struct NodeHeartbeat {
  int ping_interval_ms = 25000;
  int ping_timeout_ms = 20000;
};

class SocketIoNodeServer {
 public:
  // Starts `node` (found through PATH) on the script in `peers`, the folder
  // with the installed node_modules. Throws std::runtime_error with what to
  // do when node_modules is missing or the server does not come up.
  SocketIoNodeServer(const std::filesystem::path& peers, const std::filesystem::path& cert_file,
                     const std::filesystem::path& key_file, NodeHeartbeat heartbeat = {});
  // Stops the server process (by its PID) and waits for it.
  ~SocketIoNodeServer();
  SocketIoNodeServer(const SocketIoNodeServer&) = delete;
  SocketIoNodeServer& operator=(const SocketIoNodeServer&) = delete;

  unsigned short port() const { return port_; }

  // Sends one command ({"cmd": ...}) and waits until the server has carried it out.
  void command(const Json& command);

  // Waits until at least `count` reported lines start with `prefix`; false
  // when that has not happened within EVENT_WAIT_LIMIT.
  bool wait_for(const std::string& prefix, std::size_t count = 1);
  std::size_t count(const std::string& prefix) const;

 private:
  void read_reports(int fd);
  void stop();
  std::size_t count_locked(const std::string& prefix) const;

  pid_t pid_ = -1;
  int input_ = -1;
  unsigned short port_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable reported_;
  std::vector<std::string> lines_;
};

}  // namespace tamsel::testing
