#pragma once
// "OBSWriter": the one thread that talks to OBS Studio. Callers hand it
// updates and return at once; it applies them in the order given, each on a
// connection of its own. While OBS is slow or unreachable only the newest
// pending update per input is kept (older ones for that input are dropped,
// the order of the rest is kept), so once OBS answers again it shows the
// current texts within one round of updates. After a failure it waits before
// the next try (1 s, doubling up to 5 s) and logs one line when OBS becomes
// unreachable and one when it is back, instead of a line per update. While
// nothing is to be sent, a light check (the handshake alone) every few
// seconds finds out that OBS went away or came back.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "output/obs/obs_connection.h"
#include "output/obs/obs_update.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

// unreachable: nothing answered in time, or the connection broke; refused:
// OBS is there but refused the password, or asks for one and none is set.
enum class ObsState { connected, unreachable, not_configured, refused };

struct ObsStateChange {
  ObsState state = ObsState::connected;
  // When OBS entered this state.
  std::chrono::system_clock::time_point since;
  // A failure: what happened; not configured: why.
  std::string reason;
  // Unreachable or refused: which failure it was (timed out or not; a
  // wrong or a missing password).
  ObsFailureKind failure = ObsFailureKind::unreachable;
};

// Called on the writer's thread; set before start().
struct ObsWriterObserver {
  // Every try of an update, and whether OBS confirmed it.
  std::function<void(const ObsUpdate& update, bool confirmed)> update_sent;
  std::function<void(const ObsStateChange& change)> state_changed;
};

struct ObsRetryDelays {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{5000};
  // While nothing is pending: how long between two checks.
  std::chrono::milliseconds idle_check{3000};
};

class ObsWriter {
 public:
  // One update on its own connection; throws like apply_obs_update.
  using Send = std::function<void(const ObsUpdate& update)>;
  // Waits `delay` before the next try after a failure.
  using Pause = std::function<void(std::chrono::milliseconds delay)>;
  // Whether OBS is there, without an update; throws like Send.
  using Check = std::function<void()>;

  // Over the real OBS client. A connection without a host is not configured:
  // updates are then dropped, after one log line saying so.
  explicit ObsWriter(ObsConnection connection, ObsRetryDelays delays = {});
  // The real OBS client's connection from the next update on (Re-init); the
  // update in progress ends on its own. A retry pause ends early for it.
  void use_connection(ObsConnection connection);
  // Over any `send`; without a `pause`, the writer's own wait, which ends
  // early when the writer is destroyed; without a `check`, no idle checks.
  explicit ObsWriter(Send send, ObsRetryDelays delays = {}, Pause pause = {}, Check check = {});
  // Stops the thread after the update in progress; pending updates are dropped.
  ~ObsWriter();
  ObsWriter(const ObsWriter&) = delete;
  ObsWriter& operator=(const ObsWriter&) = delete;

  void set_observer(ObsWriterObserver observer);
  // Starts the thread; updates handed before are kept for it.
  void start();

  // Any thread; never waits for OBS.
  void hand(ObsUpdate update);
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size);
  void resize_leaderboard_background(const std::string& color_source, int row_count);

  // True once nothing is pending or in progress; false when `limit` passed first.
  bool wait_until_idle(std::chrono::milliseconds limit);

 private:
  void run();
  std::shared_ptr<const ObsConnection> current_connection();
  void take_connection();
  void try_update(const ObsUpdate& update);
  void check_idle();
  void reached(const ObsUpdate& update, bool confirmed);
  void failed(const ObsUpdate& update, const std::exception& failure);
  void change_state(ObsState state, std::string reason, ObsFailureKind failure = ObsFailureKind::unreachable);
  void went_wrong(const std::exception& failure);
  void wait_out(std::chrono::milliseconds delay);

  const Send send_;
  const ObsRetryDelays delays_;
  const Pause pause_;
  Check check_;
  // The real client's connection, when the writer has one.
  std::shared_ptr<const ObsConnection> connection_;
  bool connection_changed_ = false;
  ObsWriterObserver observer_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<ObsUpdate> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;

  // Writer thread only.
  std::string not_configured_;  // why no update can be sent; empty when configured
  bool state_known_ = false;
  ObsState state_ = ObsState::connected;
  ObsFailureKind failure_ = ObsFailureKind::unreachable;
  std::chrono::milliseconds next_delay_;
};

}  // namespace tamsel
