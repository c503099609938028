#pragma once
// "OBSWriter": the one thread that talks to OBS Studio. Callers hand it
// updates and return at once; it applies them in the order given on one kept
// session, the updates of one message together in one batch. While OBS is
// slow or unreachable only the newest pending update per input is kept
// (older ones for that input are dropped, the order of the rest is kept), so
// once OBS answers again it shows the current texts within one round of
// updates. After a failure it waits before the next try (1 s, doubling up to
// 5 s; 30 s while OBS refuses the password, unless the connection settings
// change) and logs one line when OBS becomes unreachable and one when it is
// back, instead of a line per update. While nothing is to be sent, a
// WebSocket ping on the session every few seconds finds out that OBS went
// away or hangs; while there is no session, the same check opens one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/obs/obs_connection.h"
#include "output/obs/obs_update.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

class ObsSession;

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
  // After OBS refused the password: how long until the next try, instead
  // of either of the above.
  std::chrono::milliseconds refused{30000};
};

class ObsWriter {
 public:
  // Applies updates in order, all of one message in one go: each update's
  // result (see apply_obs_updates); throws ObsFailure when none could be sent.
  using Send = std::function<std::vector<ObsUpdateResult>(const std::vector<ObsUpdate>& updates)>;
  // Waits `delay` before the next try after a failure.
  using Pause = std::function<void(std::chrono::milliseconds delay)>;
  // Whether OBS is there, without an update; throws like Send.
  using Check = std::function<void()>;

  // Over the real OBS client, on one kept session. A connection without a
  // host is not configured: updates are then dropped, after one log line
  // saying so.
  explicit ObsWriter(ObsConnection connection, ObsRetryDelays delays = {});
  // The real OBS client's connection (Re-init, the Connections dialog's
  // OK): the session in use is closed and one on the new connection opened
  // at once, before the next update. A retry pause ends early for it.
  void use_connection(ObsConnection connection);
  // Over any `send`; without a `pause`, the writer's own wait, which ends
  // early when the writer is destroyed; without a `check`, no idle checks.
  explicit ObsWriter(Send send, ObsRetryDelays delays = {}, Pause pause = {}, Check check = {});
  // Stops the thread after the update in progress; pending updates are
  // dropped, and the session is closed.
  ~ObsWriter();
  ObsWriter(const ObsWriter&) = delete;
  ObsWriter& operator=(const ObsWriter&) = delete;

  void set_observer(ObsWriterObserver observer);
  // Starts the thread; updates handed before are kept for it.
  void start();

  // Any thread; never waits for OBS.
  void hand(ObsUpdate update);
  // The updates of one message, applied together in the order given.
  void hand_message(std::vector<ObsUpdate> updates);
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size);
  void resize_leaderboard_background(const std::string& color_source, int row_count);

  // True once nothing is pending or in progress; false when `limit` passed first.
  bool wait_until_idle(std::chrono::milliseconds limit);

 private:
  // A pending update and the message it belongs to (0: an update alone).
  struct Pending {
    ObsUpdate update;
    std::uint64_t message = 0;
  };

  void run();
  std::vector<Pending> take_next();
  std::shared_ptr<const ObsConnection> current_connection();
  void take_connection();
  void try_updates(const std::vector<Pending>& updates);
  void check_idle();
  void reached(const ObsUpdate& update, bool confirmed);
  void failed(const std::vector<Pending>& updates, const std::exception& failure);
  void change_state(ObsState state, std::string reason, ObsFailureKind failure = ObsFailureKind::unreachable);
  void went_wrong(const std::exception& failure);
  bool refused() const;
  void wait_out(std::chrono::milliseconds delay);
  // The real client's kept session.
  ObsSession& open_session();
  std::vector<ObsUpdateResult> send_on_session(const std::vector<ObsUpdate>& updates);
  void check_session();
  void close_session();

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
  std::deque<Pending> pending_;
  std::uint64_t last_message_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;

  // Writer thread only.
  std::unique_ptr<ObsSession> session_;
  bool connection_taken_ = false;
  std::string not_configured_;  // why no update can be sent; empty when configured
  bool state_known_ = false;
  ObsState state_ = ObsState::connected;
  ObsFailureKind failure_ = ObsFailureKind::unreachable;
  std::chrono::milliseconds next_delay_;
};

}  // namespace tamsel
