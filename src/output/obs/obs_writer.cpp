/*
 * Runs the single thread that drains queued OBS updates and tracks whether OBS can be reached.
 * run() waits on wake_ until there is a stop, a new connection or a pending update, then takes the
 * connection first and the next message's updates second. The updates go out through send_; with
 * the real client that is send_on_session on a kept session, which is reset after any ObsFailure.
 * A failed round is put back at the queue's front and followed by a pause, and a wait that times
 * out runs check_idle instead. mutex_ guards the queue, the connection and the flags; session and
 * state fields belong to the writer thread.
 */
#include "output/obs/obs_writer.h"

#include <algorithm>
#include <utility>

#include "core/application_logger.h"
#include "core/console.h"
#include "core/named_thread.h"
#include "core/render.h"
#include "output/obs/obs_protocol.h"
#include "output/obs/obs_session.h"

namespace tamsel {

namespace {

// Logged only when the state was known and was something other than connected, so the first
// success after start stays quiet.
constexpr const char* kBackLine = "OBS back: overlay updates are sent again";

// Any exception that is not an ObsFailure counts as unreachable.
ObsFailureKind failure_kind(const std::exception& failure) {
  const auto* obs = dynamic_cast<const ObsFailure*>(&failure);
  return obs == nullptr ? ObsFailureKind::unreachable : obs->kind();
}

// Both password failures put the writer in the refused state, which uses the long refused delay.
bool is_refusal(ObsFailureKind kind) {
  return kind == ObsFailureKind::password_refused || kind == ObsFailureKind::password_missing;
}

}  // namespace

// The lambdas run later on the writer thread. connection_changed_ makes the first pass of run()
// call take_connection, which reads the connection set here.
ObsWriter::ObsWriter(ObsConnection connection, ObsRetryDelays delays)
    : ObsWriter([this](const std::vector<ObsUpdate>& updates) { return send_on_session(updates); }, delays, {},
                [this] { check_session(); }) {
  connection_ = std::make_shared<const ObsConnection>(std::move(connection));
  connection_changed_ = true;
}

// By default the pause is wait_out, so a retry pause ends early when the writer stops or the
// connection changes.
ObsWriter::ObsWriter(Send send, ObsRetryDelays delays, Pause pause, Check check)
    : send_(std::move(send)),
      delays_(delays),
      pause_(pause ? std::move(pause) : Pause([this](std::chrono::milliseconds delay) { wait_out(delay); })),
      check_(std::move(check)),
      next_delay_(delays.first) {}

// The thread is joined before close_session because session_ is only used by the writer thread.
ObsWriter::~ObsWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  close_session();
}

void ObsWriter::use_connection(ObsConnection connection) {
  {
    const std::lock_guard lock(mutex_);
    connection_ = std::make_shared<const ObsConnection>(std::move(connection));
    connection_changed_ = true;
  }
  wake_.notify_all();
}

std::shared_ptr<const ObsConnection> ObsWriter::current_connection() {
  const std::lock_guard lock(mutex_);
  return connection_;
}

void ObsWriter::set_observer(ObsWriterObserver observer) { observer_ = std::move(observer); }

void ObsWriter::start() {
  thread_ = start_named_thread("OBSWriter", [this] { run(); });
}

void ObsWriter::hand(ObsUpdate update) { hand_message({std::move(update)}); }

void ObsWriter::hand_message(std::vector<ObsUpdate> updates) {
  {
    const std::lock_guard lock(mutex_);
    // A lone update gets message 0 and is never grouped; two or more get a fresh non-zero id, e.g.
    // 4, shared by all of them.
    const std::uint64_t message = updates.size() > 1 ? ++last_message_ : 0;
    for (ObsUpdate& update : updates) {
      // Drops older pending updates for the same input, including an earlier entry of this same
      // list, so only the newest per input waits.
      std::erase_if(pending_, [&](const Pending& waiting) { return waiting.update.input == update.input; });
      pending_.push_back({std::move(update), message});
    }
  }
  wake_.notify_all();
}

void ObsWriter::send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  hand(ObsUpdate::text_update(text_source, message_text, font_size));
}

void ObsWriter::resize_leaderboard_background(const std::string& color_source, int row_count) {
  hand(ObsUpdate::background_update(color_source, row_count));
}

bool ObsWriter::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Waits for idle_, which run() notifies when it finds the queue empty after clearing busy_.
  return idle_.wait_for(lock, limit, [this] { return pending_.empty() && !busy_; });
}

void ObsWriter::run() {
  for (;;) {
    std::vector<Pending> updates;
    bool connection_changed = false;
    bool idle = false;
    {
      std::unique_lock lock(mutex_);
      // busy_ is cleared before the idle notify, so wait_until_idle returns only after the
      // previous round has finished.
      busy_ = false;
      if (pending_.empty()) idle_.notify_all();
      const auto woken = [this] { return stopping_ || connection_changed_ || !pending_.empty(); };
      if (check_) {
        // wait_for returns false on a time-out, which marks this pass as idle and leads to
        // check_idle below.
        idle = !wake_.wait_for(lock, refused() ? delays_.refused : delays_.idle_check, woken);
      } else {
        wake_.wait(lock, woken);
      }
      if (stopping_) return;
      // The flag is cleared under the lock, so a change that arrives during take_connection raises
      // it again for the next pass.
      connection_changed = std::exchange(connection_changed_, false);
      updates = take_next();
      busy_ = !updates.empty();
    }
    // The connection is taken before updates are sent, so taken updates go to the new settings.
    if (connection_changed) take_connection();
    if (!updates.empty()) try_updates(updates);
    if (idle) check_idle();
  }
}

// The first pending update, with the rest of its message; under the lock.
std::vector<ObsWriter::Pending> ObsWriter::take_next() {
  std::vector<Pending> updates;
  // Example: pending [A(3), B(3), C(0)] yields A and B; pending [C(0), D(0)] yields only C, since
  // message 0 never groups.
  while (!pending_.empty() &&
         (updates.empty() || (updates.front().message != 0 && pending_.front().message == updates.front().message))) {
    updates.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  return updates;
}

void ObsWriter::check_idle() {
  // Without a host there is nothing to check.
  if (!not_configured_.empty()) return;
  try {
    check_();
  } catch (const std::exception& failure) {
    went_wrong(failure);
    return;
  }
  // A success while already connected changes nothing and logs nothing.
  if (state_known_ && state_ == ObsState::connected) return;
  if (state_known_) log_message(kBackLine);
  change_state(ObsState::connected, "");
}

void ObsWriter::take_connection() {
  const std::shared_ptr<const ObsConnection> connection = current_connection();
  // The first take comes from construction; it does not check at once, and the first idle wait
  // checks instead.
  const bool first = !std::exchange(connection_taken_, true);
  const bool was_configured = not_configured_.empty();
  close_session();
  not_configured_ =
      connection->host.empty() ? "the \"obs\" object of " + connection->settings_file + " names no host" : "";
  // A new connection starts backing off from the first delay again.
  next_delay_ = delays_.first;
  if (!not_configured_.empty()) {
    log_message("OBS is not configured: " + not_configured_ + "; overlay texts are not sent");
    change_state(ObsState::not_configured, not_configured_);
    return;
  }
  // The next update or check that reaches OBS says how it is.
  if (!was_configured) state_known_ = false;
  // New settings are tried at once: a new session, before the next update.
  if (check_ && !first) check_idle();
}

void ObsWriter::try_updates(const std::vector<Pending>& updates) {
  // Not configured: each update is reported as unconfirmed and dropped, never queued again.
  if (!not_configured_.empty()) {
    for (const Pending& pending : updates) {
      if (observer_.update_sent) observer_.update_sent(pending.update, false);
    }
    return;
  }
  std::vector<ObsUpdate> sent;
  sent.reserve(updates.size());
  for (const Pending& pending : updates) sent.push_back(pending.update);
  std::vector<ObsUpdateResult> results;
  try {
    results = send_(sent);
  } catch (const std::exception& failure) {
    failed(updates, failure);
    return;
  }
  for (std::size_t index = 0; index < sent.size(); ++index) {
    const ObsUpdateResult& refusal = results.at(index);
    if (!refusal) {
      console_line(obs_console_line(sent[index]));
      reached(sent[index], true);
      continue;
    }
    // OBS is there and said no to this update alone: nothing to retry.
    log_message(obs_failure_line(sent[index], *refusal));
    reached(sent[index], false);
  }
}

// A refusal also counts as reaching OBS: it resets the backoff and can end an unreachable state.
void ObsWriter::reached(const ObsUpdate& update, bool confirmed) {
  if (observer_.update_sent) observer_.update_sent(update, confirmed);
  next_delay_ = delays_.first;
  if (state_known_ && state_ == ObsState::connected) return;
  if (state_known_ && state_ != ObsState::not_configured) log_message(kBackLine);
  change_state(ObsState::connected, "");
}

void ObsWriter::failed(const std::vector<Pending>& updates, const std::exception& failure) {
  for (const Pending& pending : updates) {
    if (observer_.update_sent) observer_.update_sent(pending.update, false);
  }
  {
    // Tried again first, unless a newer update for its input came meanwhile.
    const std::lock_guard lock(mutex_);
    // Walking backwards while pushing to the front restores the order: [A, B] becomes [A, B, ...].
    for (auto retried = updates.rbegin(); retried != updates.rend(); ++retried) {
      const bool superseded = std::ranges::any_of(
          pending_, [&](const Pending& waiting) { return waiting.update.input == retried->update.input; });
      if (!superseded) pending_.push_front(*retried);
    }
  }
  went_wrong(failure);
  // While refused, the fixed refused delay applies and next_delay_ does not grow.
  if (refused()) {
    pause_(delays_.refused);
    return;
  }
  const auto delay = next_delay_;
  // With the default delays the pauses run 1000, 2000, 4000, 5000, 5000 ms.
  next_delay_ = std::min(next_delay_ * 2, delays_.longest);
  pause_(delay);
}

// One line when OBS goes, or when what keeps it away changes (it came up
// again but refuses the password, say); none for every further try.
void ObsWriter::went_wrong(const std::exception& failure) {
  const ObsFailureKind kind = failure_kind(failure);
  const ObsState state = is_refusal(kind) ? ObsState::refused : ObsState::unreachable;
  // Same state and same failure kind as before: no repeated log line or observer call.
  if (state_known_ && state_ == state && failure_ == kind) return;
  const std::string reason = text_form(failure);
  log_message((state == ObsState::refused ? "OBS refused the connection: " : "OBS unreachable: ") + reason +
              "; overlay updates wait and are retried, only the newest per input is kept");
  change_state(state, reason, kind);
}

bool ObsWriter::refused() const { return state_known_ && state_ == ObsState::refused; }

void ObsWriter::change_state(ObsState state, std::string reason, ObsFailureKind failure) {
  state_known_ = true;
  state_ = state;
  failure_ = failure;
  if (observer_.state_changed) {
    observer_.state_changed(ObsStateChange{state, std::chrono::system_clock::now(), std::move(reason), failure});
  }
}

void ObsWriter::wait_out(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // New pending updates do not end this wait; only a stop or a connection change does.
  wake_.wait_for(lock, delay, [this] { return stopping_ || connection_changed_; });
}

ObsSession& ObsWriter::open_session() {
  if (session_ && session_->is_open()) return *session_;
  // Cleared before opening, so a failed open leaves no session behind.
  session_.reset();
  auto session = std::make_unique<ObsSession>(*current_connection());
  session->open();
  session_ = std::move(session);
  return *session_;
}

std::vector<ObsUpdateResult> ObsWriter::send_on_session(const std::vector<ObsUpdate>& updates) {
  ObsSession& session = open_session();
  try {
    return apply_obs_updates(session, updates);
  } catch (const ObsFailure&) {
    // Only an ObsFailure discards the session; the next send then opens a new one.
    session_.reset();
    throw;
  }
}

void ObsWriter::check_session() {
  if (session_ && session_->is_open()) {
    try {
      session_->ping();
      return;
    } catch (const ObsFailure& failure) {
      session_.reset();
      // OBS that does not answer is unreachable now; one that closed the
      // session (it restarted, or its password changed) is asked again at once.
      if (failure.kind() == ObsFailureKind::timed_out) throw;
    }
  }
  // Throws when opening fails, and check_idle turns that into went_wrong.
  open_session();
}

void ObsWriter::close_session() {
  if (session_) session_->close_quietly();
  session_.reset();
}

}  // namespace tamsel
