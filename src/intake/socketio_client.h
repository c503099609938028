#pragma once
// The client of the scoring service's Socket.IO endpoint (protocol 5 over
// Engine.IO 4, WebSocket transport, TLS verified). connect() makes the first
// attempt on the caller's thread; once connected, the client's reader thread
// "SocketIOClient" reads the link, answers the server's pings and, after a
// drop, reconnects by itself until disconnect() is called. It never runs a
// handler: it hands every event, in order, to the client's dispatcher thread
// "SocketIOHandler", which runs the handlers and the connect and disconnect
// notifications. A slow handler therefore never stops the pings, and the
// events read before a link ends are still handled.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/ordered_task_thread.h"
#include "intake/socketio_endpoint.h"
#include "intake/socketio_link.h"
#include "intake/socketio_reconnect_delay.h"
#include "intake/socketio_session.h"

namespace tamsel {

struct SocketIoOptions {
  // Bounds resolving, connecting and the TLS and WebSocket handshakes together.
  std::chrono::milliseconds open_timeout{20000};
  SessionTimeouts session;
  ReconnectPolicy reconnect;
};

class SocketIoClient {
 public:
  using EventHandler = std::function<void(const std::vector<Json>& args)>;
  using Notification = std::function<void()>;
  using LinkFactory = std::function<std::unique_ptr<SocketIoLink>()>;
  using WaitNotification = std::function<void(std::chrono::milliseconds wait)>;

  explicit SocketIoClient(SocketIoOptions options = {}, LinkFactory make_link = make_websocket_link);
  // Disconnects, waits for the reader thread, then lets the dispatcher run
  // what it was handed.
  ~SocketIoClient();
  SocketIoClient(const SocketIoClient&) = delete;
  SocketIoClient& operator=(const SocketIoClient&) = delete;

  // One handler per event name, given the event's arguments (decoded JSON,
  // as sent: filtering them is the handler's job). Registering again
  // replaces the handler. A handler that throws is reported on the console;
  // the connection goes on.
  void on(const std::string& event, EventHandler handler);
  // Called on the dispatcher thread whenever a connection is established
  // (the first one and each reconnection) and whenever one ends (a drop, the
  // server's disconnect, or disconnect()).
  void on_connect(Notification handler);
  void on_disconnect(Notification handler);
  // Called on the dispatcher thread, after the disconnect notification, before
  // each wait for a reconnection, with the length of that wait.
  void on_reconnect_wait(WaitNotification handler);

  // Ends any earlier connection, then connects to `endpoint` and joins the
  // default namespace. Returns once connected; throws std::runtime_error
  // describing the failure otherwise (then nothing is retried).
  void connect(const SocketIoEndpoint& endpoint);

  // Ends the connection, a connection attempt in progress or the wait for
  // the next reconnection, and returns at once: it never waits for the
  // server or for a handler. `then`, when given, runs on the dispatcher
  // once the reader thread has ended, after the events it read and the
  // disconnect notification (at once there when nothing was running).
  // Safe from any thread, including a handler.
  void disconnect(Notification then = {});

 private:
  class LinkRegistration;

  // Tells the reader thread, an attempt in progress or a reconnection wait to stop.
  void stop_run();
  void join_run();
  std::unique_ptr<SocketIoSession> open_session(const SocketIoEndpoint& endpoint);
  std::unique_ptr<SocketIoSession> reconnect(const SocketIoEndpoint& endpoint, ReconnectDelay& delay);
  void run(const SocketIoEndpoint& endpoint, std::unique_ptr<SocketIoSession> session);
  void read_sessions(const SocketIoEndpoint& endpoint, std::unique_ptr<SocketIoSession> session);
  // Hands the calls that waited for the reader's end to the dispatcher.
  void reader_ended();
  void deliver(const SocketIoEvent& event);
  void notify(const Notification SocketIoClient::*handler, const char* what);
  // Runs a handler; what it throws becomes a console line.
  static void guarded(const std::function<void()>& call, const std::string& what);
  bool stopping() const;

  const SocketIoOptions options_;
  const LinkFactory make_link_;
  std::mutex connecting_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  unsigned long long disconnect_calls_ = 0;
  SocketIoLink* active_link_ = nullptr;
  std::thread thread_;
  bool reader_running_ = false;
  std::vector<Notification> after_reader_;
  std::map<std::string, EventHandler, std::less<>> handlers_;
  Notification on_connect_;
  Notification on_disconnect_;
  WaitNotification on_reconnect_wait_;
  // Last: it ends first, running what it was handed while the handlers are still there.
  OrderedTaskThread dispatcher_{"SocketIOHandler"};
};

}  // namespace tamsel
