/*
 * Turns the scoring client's notifications and events into status lines, spoken texts, log lines
 * and feed-state reports. down_since_ records when the feed first went down, and retry_logged_
 * records whether the reconnect line was already logged for this loss; both are guarded by
 * down_mutex_. Connecting runs on a named thread that first joins the attempt before it. Stop sets
 * stopping_ so that the disconnect notification it causes is not counted as a loss.
 */
#include "app/scoring_service_listener.h"

#include <thread>
#include <utility>

#include "core/application_logger.h"
#include "core/named_thread.h"
#include "core/render.h"

namespace tamsel {

namespace {

// data[key] in text form, or `fallback` when the key is missing (a null is used: None).
std::string value_or(const Json& data, const char* key, const char* fallback) {
  const auto found = data.find(key);
  return found == data.end() ? std::string(fallback) : text_form(*found);
}

// The first argument when it is a mapping; those events read nothing else.
const Json* mapping_argument(const std::vector<Json>& args) {
  if (args.empty() || !args.front().is_object()) return nullptr;
  return &args.front();
}

}  // namespace

ScoringServiceListener::ScoringServiceListener(ScoringConnection& connection, Line set_status, Line set_last_event,
                                               Line speak_async, MessageHandler on_message)
    : connection_(connection),
      set_status_(std::move(set_status)),
      set_last_event_(std::move(set_last_event)),
      speak_async_(std::move(speak_async)),
      on_message_(std::move(on_message)) {}

// Waits for the connecting thread, which calls into this object, before this object is destroyed.
ScoringServiceListener::~ScoringServiceListener() {
  if (attempt_thread_.joinable()) attempt_thread_.join();
}

// Failed, disconnected and reconnecting report the time the feed first went down, or now if it was
// never marked down. Connected, stopped and connecting report now and clear the loss, so the next
// loss starts fresh.
void ScoringServiceListener::feed_state(FeedLink link, std::chrono::milliseconds retry_in) {
  WallTime since = std::chrono::system_clock::now();
  {
    const std::lock_guard lock(down_mutex_);
    if (link != FeedLink::connected && link != FeedLink::stopped && link != FeedLink::connecting && down_since_) {
      since = *down_since_;
    }
    if (link == FeedLink::connected || link == FeedLink::stopped || link == FeedLink::connecting) {
      down_since_.reset();
      retry_logged_ = false;
    }
  }
  if (report_feed_state_) report_feed_state_(scoring_feed_state(link, since, retry_in));
}

// Marks the feed as down only once per loss: later calls keep the first time, so repeated
// reconnect waits report the same start.
WallTime ScoringServiceListener::went_down() {
  const std::lock_guard lock(down_mutex_);
  if (!down_since_) down_since_ = std::chrono::system_clock::now();
  return *down_since_;
}

void ScoringServiceListener::start_socketio_thread() {
  // A second Start while already listening does nothing.
  if (is_listening_) return;
  is_listening_ = true;
  feed_state(FeedLink::connecting);
  // An attempt before this one was ended by Stop: it reports its end before
  // this one begins.
  attempt_thread_ = start_named_thread("SocketIOConnect", [this, before = std::move(attempt_thread_)]() mutable {
    if (before.joinable()) before.join();
    connect_socketio();
  });
}

void ScoringServiceListener::connect_socketio() {
  try {
    // A throw here leaves is_listening_ set, so a new attempt needs Stop and then Start, as the
    // log line says.
    connection_.connect();
    // The client's "connect" notification reports the feed as connected.
    set_status_("Connected to SocketIO");
  } catch (const std::exception& e) {
    set_status_("SocketIO error: " + text_form(e));
    went_down();
    log_message("Scoring feed connection failed: " + text_form(e) +
                "; Start Listening tries again after Stop");
    feed_state(FeedLink::failed);
  }
}

void ScoringServiceListener::stop_socketio() {
  is_listening_ = false;
  // stopping_ stays set until the disconnect callback runs, so the client's disconnect
  // notification in between is not counted as a loss.
  stopping_ = true;
  const auto stopped = [this] {
    stopping_ = false;
    set_status_("SocketIO stopped");
    feed_state(FeedLink::stopped);
  };
  try {
    connection_.disconnect(stopped);
  } catch (...) {
    // Not connected, or the link was already gone: stopping goes on.
    stopped();
  }
}

void ScoringServiceListener::connect() {
  set_status_("Connected to SocketIO");
  log_message("connected");
  // The down time is read before feed_state(connected) clears it, so the log can say since when
  // the feed was down.
  std::optional<WallTime> was_down;
  {
    const std::lock_guard lock(down_mutex_);
    was_down = down_since_;
  }
  if (was_down) log_message("Scoring feed back: it was down since " + clock_time(*was_down));
  feed_state(FeedLink::connected);
}

void ScoringServiceListener::disconnect() {
  set_status_("Disconnected from SocketIO");
  // Stop reports the feed as stopped once the link is gone (its notification follows this one).
  if (stopping_) return;
  went_down();
  log_message("Scoring feed lost: the connection to the scoring service ended");
  feed_state(FeedLink::disconnected);
}

void ScoringServiceListener::reconnect_wait(std::chrono::milliseconds wait) {
  const WallTime since = went_down();
  bool first = false;
  {
    const std::lock_guard lock(down_mutex_);
    // exchange sets the flag and returns its old value, so only the first wait after a loss is
    // logged.
    first = !std::exchange(retry_logged_, true);
  }
  // One line per loss, not one per attempt.
  if (first) {
    log_message("Scoring feed down since " + clock_time(since) + ": the client reconnects by itself, next try in " +
                text_form(Json(std::chrono::ceil<std::chrono::seconds>(wait).count())) + " s");
  }
  feed_state(FeedLink::reconnecting, wait);
}

void ScoringServiceListener::on_message(const std::vector<Json>& args) {
  // The first argument is the message and the second its source; a null Json is passed when there
  // is no second argument.
  if (args.empty()) return;
  on_message_(args[0], args.size() > 1 ? args[1] : Json());
}

void ScoringServiceListener::on_skier_upcoming(const std::vector<Json>& args) {
  const Json* data = mapping_argument(args);
  if (data == nullptr) return;
  // Missing keys fall back: no name gives "Unknown", and no speed or line gives an empty text.
  speak_async_("Next skier is " + value_or(*data, "name", "Unknown") + ", speed " + value_or(*data, "speed", "") +
               ", line " + value_or(*data, "line", "") + " off");
  set_last_event_("skier_upcoming");
}

void ScoringServiceListener::on_boat_in(const std::vector<Json>&) {
  speak_async_("Boat is in the course");
  set_last_event_("boat_in");
}

void ScoringServiceListener::on_boat_out(const std::vector<Json>&) {
  speak_async_("Boat has exited the course");
  set_last_event_("boat_out");
}

void ScoringServiceListener::on_score(const std::vector<Json>& args) {
  const Json* data = mapping_argument(args);
  if (data == nullptr) return;
  speak_async_(value_or(*data, "name", "The skier") + " scored " + value_or(*data, "score", "no score"));
  set_last_event_("score");
}

// Routes each client notification and event to the listener, which is captured by reference and
// must outlive the client's use of it.
void register_handlers(SocketIoClient& sio, ScoringServiceListener& listener) {
  sio.on_connect([&listener] { listener.connect(); });
  sio.on_disconnect([&listener] { listener.disconnect(); });
  sio.on_reconnect_wait([&listener](std::chrono::milliseconds wait) { listener.reconnect_wait(wait); });
  sio.on("message", [&listener](const std::vector<Json>& args) { listener.on_message(args); });
  sio.on("skier_upcoming", [&listener](const std::vector<Json>& args) { listener.on_skier_upcoming(args); });
  sio.on("boat_in", [&listener](const std::vector<Json>& args) { listener.on_boat_in(args); });
  sio.on("boat_out", [&listener](const std::vector<Json>& args) { listener.on_boat_out(args); });
  sio.on("score", [&listener](const std::vector<Json>& args) { listener.on_score(args); });
}

}  // namespace tamsel
