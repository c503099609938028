#include "output/obs/obs_writer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/application_logger.h"
#include "core/named_thread.h"
#include "core/render.h"
#include "output/obs/obs_client.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

namespace {

constexpr const char* kBackLine = "OBS back: overlay updates are sent again";

bool same_input(const ObsUpdate& a, const ObsUpdate& b) { return a.input == b.input; }

ObsFailureKind failure_kind(const std::exception& failure) {
  const auto* obs = dynamic_cast<const ObsFailure*>(&failure);
  return obs == nullptr ? ObsFailureKind::unreachable : obs->kind();
}

bool is_refusal(ObsFailureKind kind) {
  return kind == ObsFailureKind::password_refused || kind == ObsFailureKind::password_missing;
}

}  // namespace

ObsWriter::ObsWriter(ObsConnection connection, ObsRetryDelays delays)
    : ObsWriter([this](const ObsUpdate& update) { apply_obs_update(*current_connection(), update); }, delays, {},
                [this] { obs_check(*current_connection()); }) {
  connection_ = std::make_shared<const ObsConnection>(std::move(connection));
  connection_changed_ = true;
}

ObsWriter::ObsWriter(Send send, ObsRetryDelays delays, Pause pause, Check check)
    : send_(std::move(send)),
      delays_(delays),
      pause_(pause ? std::move(pause) : Pause([this](std::chrono::milliseconds delay) { wait_out(delay); })),
      check_(std::move(check)),
      next_delay_(delays.first) {}

ObsWriter::~ObsWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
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

void ObsWriter::hand(ObsUpdate update) {
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(pending_, [&](const ObsUpdate& waiting) { return same_input(waiting, update); });
    pending_.push_back(std::move(update));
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
  return idle_.wait_for(lock, limit, [this] { return pending_.empty() && !busy_; });
}

void ObsWriter::run() {
  for (;;) {
    std::optional<ObsUpdate> update;
    bool connection_changed = false;
    bool idle = false;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      if (pending_.empty()) idle_.notify_all();
      const auto woken = [this] { return stopping_ || connection_changed_ || !pending_.empty(); };
      if (check_) {
        idle = !wake_.wait_for(lock, delays_.idle_check, woken);
      } else {
        wake_.wait(lock, woken);
      }
      if (stopping_) return;
      connection_changed = std::exchange(connection_changed_, false);
      if (!pending_.empty()) {
        update = std::move(pending_.front());
        pending_.pop_front();
        busy_ = true;
      }
    }
    if (connection_changed) take_connection();
    if (update) try_update(*update);
    if (idle) check_idle();
  }
}

void ObsWriter::check_idle() {
  if (!not_configured_.empty()) return;
  try {
    check_();
  } catch (const std::exception& failure) {
    went_wrong(failure);
    return;
  }
  if (state_known_ && state_ == ObsState::connected) return;
  if (state_known_) log_message(kBackLine);
  change_state(ObsState::connected, "");
}

void ObsWriter::take_connection() {
  const std::shared_ptr<const ObsConnection> connection = current_connection();
  const bool was_configured = not_configured_.empty();
  not_configured_ =
      connection->host.empty() ? "the \"obs\" object of " + connection->settings_file + " names no host" : "";
  next_delay_ = delays_.first;
  if (!not_configured_.empty()) {
    log_message("OBS is not configured: " + not_configured_ + "; overlay texts are not sent");
    change_state(ObsState::not_configured, not_configured_);
  } else if (!was_configured) {
    // The next update or check that reaches OBS says so; the check comes at once.
    state_known_ = false;
    if (check_) check_idle();
  }
}

void ObsWriter::try_update(const ObsUpdate& update) {
  if (!not_configured_.empty()) {
    if (observer_.update_sent) observer_.update_sent(update, false);
    return;
  }
  try {
    send_(update);
    reached(update, true);
  } catch (const ObsRequestRefused& refusal) {
    // OBS is there and said no to this update alone: nothing to retry.
    log_message(obs_failure_line(update, refusal));
    reached(update, false);
  } catch (const std::exception& failure) {
    failed(update, failure);
  }
}

void ObsWriter::reached(const ObsUpdate& update, bool confirmed) {
  if (observer_.update_sent) observer_.update_sent(update, confirmed);
  next_delay_ = delays_.first;
  if (state_known_ && state_ == ObsState::connected) return;
  if (state_known_ && state_ != ObsState::not_configured) log_message(kBackLine);
  change_state(ObsState::connected, "");
}

void ObsWriter::failed(const ObsUpdate& update, const std::exception& failure) {
  if (observer_.update_sent) observer_.update_sent(update, false);
  {
    // Tried again first, unless a newer update for its input came meanwhile.
    const std::lock_guard lock(mutex_);
    const bool superseded = std::ranges::any_of(pending_, [&](const ObsUpdate& waiting) {
      return same_input(waiting, update);
    });
    if (!superseded) pending_.push_front(update);
  }
  went_wrong(failure);
  const auto delay = next_delay_;
  next_delay_ = std::min(next_delay_ * 2, delays_.longest);
  pause_(delay);
}

// One line when OBS goes, or when what keeps it away changes (it came up
// again but refuses the password, say); none for every further try.
void ObsWriter::went_wrong(const std::exception& failure) {
  const ObsFailureKind kind = failure_kind(failure);
  const ObsState state = is_refusal(kind) ? ObsState::refused : ObsState::unreachable;
  if (state_known_ && state_ == state && failure_ == kind) return;
  const std::string reason = text_form(failure);
  log_message((state == ObsState::refused ? "OBS refused the connection: " : "OBS unreachable: ") + reason +
              "; overlay updates wait and are retried, only the newest per input is kept");
  change_state(state, reason, kind);
}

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
  wake_.wait_for(lock, delay, [this] { return stopping_ || connection_changed_; });
}

}  // namespace tamsel
