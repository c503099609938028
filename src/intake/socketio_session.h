#pragma once
// One Socket.IO session on the default namespace over an open link: the
// Engine.IO handshake, the namespace connection and its refusal, then events
// until the link ends, with the server's pings answered and a link that
// stops pinging noticed as dead.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "intake/engine_io_packet.h"
#include "intake/socketio_link.h"
#include "intake/socketio_packet.h"

namespace tamsel {

struct SessionTimeouts {
  // For the open packet and the answer to the namespace connection.
  std::chrono::milliseconds handshake{20000};
  std::chrono::milliseconds write{5000};
  std::chrono::milliseconds close{2000};
};

// How a session ended.
struct SessionEnd {
  std::string reason;
  // False when the server disconnected us on purpose or the session was stopped.
  bool reconnect = true;
};

class SocketIoSession {
 public:
  using EventSink = std::function<void(const SocketIoEvent& event)>;

  explicit SocketIoSession(std::unique_ptr<SocketIoLink> link, SessionTimeouts timeouts = {});
  // Says goodbye on a joined session's link and closes it, unless it broke.
  ~SocketIoSession();
  SocketIoSession(const SocketIoSession&) = delete;
  SocketIoSession& operator=(const SocketIoSession&) = delete;

  // On the opened link: the Engine.IO handshake, then joining the default
  // namespace. Throws LinkError, with the server's message when it refuses.
  void join();

  // Hands every event to `sink`, in order, until the session ends.
  SessionEnd run(const EventSink& sink);

  const EngineIoOpen& settings() const { return open_; }
  // The link, for interrupting the session from another thread.
  SocketIoLink& link() { return *link_; }
  // What the client sends when it leaves: the namespace's disconnect packet.
  static std::string farewell();

 private:
  enum class Step { more, joined, ended };

  LinkFrame read_until(std::chrono::steady_clock::time_point deadline, const std::string& late);
  void send(const std::string& text);
  Step handle(const LinkFrame& frame, const EventSink* sink);
  Step handle_socketio(const std::string& text, const EventSink* sink);
  Step end(std::string reason);
  void answer_ack(const SocketIoPacket& packet);

  std::unique_ptr<SocketIoLink> link_;
  SessionTimeouts timeouts_;
  EngineIoOpen open_;
  std::chrono::steady_clock::time_point ping_deadline_;
  std::size_t attachments_to_skip_ = 0;
  std::string end_reason_;
  bool joined_ = false;
  bool server_disconnected_ = false;
  // The link failed: closing it politely would only wait.
  bool link_broken_ = false;
};

}  // namespace tamsel
