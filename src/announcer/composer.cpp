#include "announcer/composer.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "announcer/announcement_texts.h"
#include "announcer/message_values.h"
#include "announcer/vocabulary.h"
#include "core/json_input.h"
#include "core/render.h"
#include "core/obs_input_names.h"
#include "results/leaderboard.h"
#include "results/slalom_score.h"
#include "results/start_list.h"

namespace tamsel {

namespace {

// Taking in an action message: the record from a JSON object or from JSON
// text, its payload, the three console lines that open its processing, and
// the checks of its target, command and kind that decide whether it goes on.

Json member_or_absent(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() ? Json() : *found;
}

// The record: `data` itself when it is an object, or the object that its
// text parses to. Invalid JSON text logs "Received data {data} is not valid
// JSON."; any other value, or text holding no object, gives none silently.
std::optional<Json> accept_action_message(const Json& data, const ProgramContext& context) {
  if (data.is_object()) return data;
  if (!data.is_string()) return std::nullopt;
  const auto& text = data.get_ref<const std::string&>();
  Json parsed = parse_json_or_discarded(text);
  if (parsed.is_discarded()) {
    context.log("Received data " + text + " is not valid JSON.");
    return std::nullopt;
  }
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// The record's "zel_payload" when it is an object, else null.
const Json* payload_object(const Json& record) {
  const auto found = record.find("zel_payload");
  return found != record.end() && found->is_object() ? &*found : nullptr;
}

// "PROCESS ZEL [{source}]: {zel_message}", "TARGET: {target}" and
// "PAYLOAD KEYS: {keys}" on the console.
void print_record_heading(const Json& record, const Json& source, const ProgramContext& context) {
  context.print("PROCESS ZEL [" + text_form(source) + "]: " + text_form(member_or_absent(record, "zel_message")));
  context.print("TARGET: " + text_form(member_or_absent(record, "target")));
  Json keys = Json::array();
  if (const Json* payload = payload_object(record)) {
    for (const auto& [key, value] : payload->items()) keys.push_back(key);
  }
  context.print("PAYLOAD KEYS: " + render(keys));
}

bool is_accepted_target(const Json& target) {
  return target.is_string() && std::find(ACCEPTED_TARGETS.begin(), ACCEPTED_TARGETS.end(),
                                         target.get_ref<const std::string&>()) != ACCEPTED_TARGETS.end();
}

std::string target_refused_line(const Json& target) {
  const std::vector<Json> accepted(ACCEPTED_TARGETS.begin(), ACCEPTED_TARGETS.end());
  return "The: " + text_form(target) + " is not in: " + render_set(accepted);
}

bool is_ignored(const Json& command) {
  return command.is_string() && is_ignored_command(command.get_ref<const std::string&>());
}

// The kinds that are announced; start lists are stored before this test.
// The console shows a board's first rows only: a whole board for every
// score of a long event would fill it with one line growing without end.
constexpr std::size_t kConsoleBoardRows = 10;

// `board_text` (its heading line, then one line per row) as the console shows it.
std::string console_board_text(const std::string& board_text, std::size_t row_count) {
  if (row_count <= kConsoleBoardRows) return board_text;
  // The heading's line feed, then the first rows' ones; a name holding a line feed only cuts sooner.
  std::size_t cut = board_text.find('\n');
  for (std::size_t row = 0; row < kConsoleBoardRows && cut != std::string::npos; ++row) {
    cut = board_text.find('\n', cut + 1);
  }
  return board_text.substr(0, cut) + "\n... and " + std::to_string(row_count - kConsoleBoardRows) + " more";
}

bool is_announced_kind(const Json& kind) {
  return kind == "pass_data" || kind == "scoring_score" || kind == "boatpath_position";
}

}  // namespace

Composer::Composer(const ProgramContext& context, Leaderboard& l_board, StartList& s_list, ComposerPorts ports)
    : context_(context), l_board_(l_board), s_list_(s_list), ports_(ports) {}

void Composer::process_zel_message(const Json& data, const Json& source) {
  const std::lock_guard lock(mutex_);
  const OverlayMessage overlay_message(ports_.overlay);
  try {
    process_locked(data, source);
  } catch (const std::exception& failure) {
    context_.log("Message abandoned after a failure: " + text_form(failure));
  } catch (...) {
    context_.log("Message abandoned after a failure of unknown kind");
  }
}

void Composer::on_message(const Json& data, const Json& source) { process_zel_message(data, source); }

void Composer::on_zel_tcp_message(const Json& data) { on_message(data, "tcp"); }

Json Composer::athlete_division() const {
  const std::lock_guard lock(mutex_);
  return athlete_division_;
}

std::string Composer::prior_msg() const {
  const std::lock_guard lock(mutex_);
  return filter_.prior_msg();
}

double Composer::prior_msg_time() const {
  const std::lock_guard lock(mutex_);
  return filter_.prior_msg_time();
}

void Composer::process_locked(const Json& data, const Json& source) {
  // An object is used where it stands; only a record sent as JSON text is parsed into one.
  std::optional<Json> parsed;
  const Json* record = &data;
  if (!data.is_object()) {
    parsed = accept_action_message(data, context_);
    if (!parsed) return;
    record = &*parsed;
  }
  print_record_heading(*record, source, context_);

  const auto kind_member = record->find("zel_message");
  const Json kind = kind_member == record->end() ? Json() : *kind_member;
  const Json* payload = payload_object(*record);
  if (payload == nullptr) return;
  if (kind == "start_list") {
    s_list_.load_start_list(*payload);
    return;
  }
  if (!is_announced_kind(kind)) return;
  announce(kind.get<std::string>(), *record, take_message_values(*record, *payload));
}

void Composer::announce(const std::string& kind, const Json& record, const MessageValues& values) {
  Announcement announcement;
  // A score of the number 0 counts like any other score.
  const bool score_present = is_non_empty(values.skier_score);
  if (score_present && values.athlete_event == "Slalom") {
    announcement.total_score = calculate_from_score_string(values.skier_score);
  }
  if (kind == "pass_data") athlete_division_ = values.athlete_division;
  if (score_present) record_score(values);
  announcement.division_speak = spoken_code(athlete_division_, division_name);
  announcement.region_speak = spoken_code(values.athlete_region, state_name);

  if (!is_accepted_target(values.target)) {
    context_.print(target_refused_line(values.target));
    return;
  }
  announcement.skier_name = spoken_name(values.skier_name_raw);
  announcement.skier_pass = pass_ordinal(values.skier_pass);
  announcement.skier_speed = values.skier_speed;
  if (!values.skier_speed.empty()) announcement.speed_mph = speed_mph(values.skier_speed).value_or("");
  announcement.skier_rope = values.skier_rope;
  announcement.rope_feet = rope_feet(values.skier_rope);
  if (is_ignored(values.command)) return;

  context_.log("PROCESSED, Data Dict: " + render(record));
  announcement.lake_target = ports_.lake.lake_target();
  announcement.athlete_event = values.athlete_event;
  announcement.skier_score = values.skier_score;
  const std::string msg = compose(kind, announcement, values);
  context_.log("Message: " + msg);

  const double now = ports_.clock.now_seconds();
  if (filter_.skips(msg, now)) {
    context_.log(skip_line(msg));
    return;
  }
  if (kind == "scoring_score") show_board_and_order(values);
  ports_.speech.speak_queued(msg);
  filter_.remember_spoken(msg, now);
}

void Composer::record_score(const MessageValues& values) {
  const Json& event = values.athlete_event;
  if (event == "Slalom") {
    l_board_.add_score_string(values.skier_name_raw, athlete_division_, values.round_number, values.skier_score,
                              event);
    return;
  }
  if (event == "Trick") {
    const std::optional<std::string> division = l_board_.get_skier_division(values.skier_name_raw);
    athlete_division_ = division ? Json(*division) : Json();
  }
  if (event == "Jump" || event == "Trick") {
    l_board_.add_score(values.skier_name_raw, athlete_division_, values.round_number, values.skier_score, event);
  }
}

std::string Composer::compose(const std::string& kind, Announcement& announcement, const MessageValues& values) {
  if (kind == "boatpath_position") {
    ports_.last_event.set_last_event("boatpath_position");
    return boat_sentence(announcement);
  }
  if (kind == "pass_data") {
    ports_.last_event.set_last_event("pass_data");
    if (is_non_empty(announcement.skier_name)) {
      ports_.overlay.send_text_to_obs(TEXT_SOURCE_MID, announced_skier_text(announcement), LARGE_FONT_SIZE);
    }
    return pass_sentence(announcement);
  }
  ports_.last_event.set_last_event("scoring_data");
  announcement.position = l_board_.get_skier_position_string(values.skier_name_raw, values.athlete_event,
                                                             athlete_division_, values.round_number);
  ports_.overlay.send_text_to_obs(TEXT_SOURCE_BOT, posted_score_text(announcement), SMALL_FONT_SIZE);
  return score_sentence(announcement);
}

void Composer::show_board_and_order(const MessageValues& values) {
  const std::string board =
      l_board_.get_leaderboard_string(values.athlete_event, athlete_division_, values.round_number);
  const std::size_t row_count = l_board_.get_row_count(values.athlete_event, athlete_division_, values.round_number);
  const std::string division = text_form(athlete_division_);
  const std::string board_text = "Leaderboard (" + division + "):\n" + board;
  context_.print(console_board_text(board_text, row_count));
  ports_.overlay.send_text_to_obs(TEXT_SOURCE_BOARD, board_text, SMALL_FONT_SIZE);
  ports_.overlay.resize_leaderboard_background(TEXT_SOURCE_BOARD_COLOR, static_cast<int>(row_count));
  const std::string order = s_list_.get_start_list_string(athlete_division_);
  const std::string order_text = "RunningOrder (" + division + "):\n" + order;
  ports_.overlay.send_text_to_obs(TEXT_SOURCE_ORDER, order_text, SMALL_FONT_SIZE);
  context_.print(order_text);
}

std::function<void(const Json&)> zel_tcp_handler(Composer& composer) {
  return [&composer](const Json& data) { composer.on_zel_tcp_message(data); };
}

}  // namespace tamsel
