#pragma once
// The WebSocket under a Socket.IO session: whole frames in and out, each call
// bounded by a time-out, and a way for another thread to break off the call
// in progress.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "intake/socketio_endpoint.h"

namespace tamsel {

enum class LinkFailure {
  timed_out,    // the time-out passed first
  interrupted,  // interrupt() was called
  closed,       // the peer closed the link
  failed,       // anything else: refused, not trusted, protocol violation
};

class LinkError : public std::runtime_error {
 public:
  LinkError(LinkFailure failure, const std::string& description)
      : std::runtime_error(description), failure_(failure) {}
  LinkFailure failure() const { return failure_; }

 private:
  LinkFailure failure_;
};

struct LinkFrame {
  std::string data;
  bool binary = false;
};

class SocketIoLink {
 public:
  virtual ~SocketIoLink() = default;
  // Every call below throws LinkError when it does not succeed in `timeout`.
  // Resolves, connects, verifies the peer and opens the WebSocket.
  virtual void open(const SocketIoEndpoint& endpoint, std::chrono::milliseconds timeout) = 0;
  virtual LinkFrame read(std::chrono::milliseconds timeout) = 0;
  virtual void write(std::string_view text, std::chrono::milliseconds timeout) = 0;
  // Sends `last_text` and a normal close, best effort; never throws.
  virtual void close(std::string_view last_text, std::chrono::milliseconds timeout) noexcept = 0;
  // Any thread: makes the call in progress, and every later open, read and
  // write, fail with LinkFailure::interrupted. A read on an open link ends
  // politely: `farewell` and a normal close go to the peer first (bounded);
  // any other call is broken off.
  virtual void interrupt(std::string farewell) = 0;
};

// A WebSocket over TLS, verifying the peer's certificate chain against the
// system's certificate authorities and the endpoint's CA file, and its name
// against the endpoint's host.
std::unique_ptr<SocketIoLink> make_websocket_link();

}  // namespace tamsel
