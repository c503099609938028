#pragma once
// Listening to the scoring service: the window's "Start Listening" and "Stop"
// actions and the handlers of the service's events.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/peer_status.h"
#include "core/json.h"
#include "intake/socketio_client.h"

namespace tamsel {

// The one connection to the scoring service, reused for every attempt.
class ScoringConnection {
 public:
  virtual ~ScoringConnection() = default;
  // Returns once connected; throws std::exception with a description otherwise.
  virtual void connect() = 0;
  // Starts ending the connection and returns at once, never waiting for the
  // service or for a handler; `then` runs once it has ended, after the
  // events read before and the disconnect notification. May throw, for
  // example when not connected; `then` is not called then.
  virtual void disconnect(std::function<void()> then) = 0;
};

class ScoringServiceListener {
 public:
  using Line = std::function<void(const std::string& text)>;
  // The composer's "message" adapter: data, and the source when the service sent one.
  using MessageHandler = std::function<void(const Json& data, const Json& source)>;

  ScoringServiceListener(ScoringConnection& connection, Line set_status, Line set_last_event, Line speak_async,
                         MessageHandler on_message);
  // Waits for the last attempt's thread, which uses this listener to its end.
  ~ScoringServiceListener();
  ScoringServiceListener(const ScoringServiceListener&) = delete;
  ScoringServiceListener& operator=(const ScoringServiceListener&) = delete;

  // Where the feed's state goes as it changes (any thread; see scoring_feed_state).
  using FeedReport = std::function<void(const PeerState& state)>;
  void report_feed_state(FeedReport report) { report_feed_state_ = std::move(report); }

  // Window thread: "Start Listening" starts one attempt on its own thread;
  // "Stop" disconnects without waiting, "SocketIO stopped" following the
  // disconnect notification.
  void start_socketio_thread();
  void connect_socketio();
  void stop_socketio();
  bool is_listening() const { return is_listening_; }

  // The handlers of the service's events, each given the event's arguments.
  void connect();
  void disconnect();
  // The client waits `wait` before its next reconnection attempt.
  void reconnect_wait(std::chrono::milliseconds wait);
  void on_message(const std::vector<Json>& args);
  void on_skier_upcoming(const std::vector<Json>& args);
  void on_boat_in(const std::vector<Json>& args);
  void on_boat_out(const std::vector<Json>& args);
  void on_score(const std::vector<Json>& args);

 private:
  void feed_state(FeedLink link, std::chrono::milliseconds retry_in = {});
  // The feed went down (a loss, a failed attempt): the time stays until it is up or stopped.
  WallTime went_down();

  ScoringConnection& connection_;
  Line set_status_;
  Line set_last_event_;
  Line speak_async_;
  MessageHandler on_message_;
  FeedReport report_feed_state_;
  std::atomic<bool> is_listening_{false};
  std::atomic<bool> stopping_{false};
  // When the feed went down, while it is; guarded by down_mutex_.
  std::mutex down_mutex_;
  std::optional<WallTime> down_since_;
  bool retry_logged_ = false;
  // The newest attempt's thread; each attempt first waits for the one before
  // it, so this one is the only thread left to wait for. Window thread only.
  std::thread attempt_thread_;
};

// Registers "connect", "disconnect" and the five events on `sio`; nothing
// connects. The listener outlives the client's connections.
void register_handlers(SocketIoClient& sio, ScoringServiceListener& listener);

}  // namespace tamsel
