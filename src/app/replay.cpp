/*
 * Replays a test file through the composer on the window thread. Loading reads each line as a
 * literal mapping, passes start lists to the composer at once and keeps the other messages, up to
 * the optional count. send then passes one message per step and schedules the next through the
 * one-shot timer after the delay. run_ numbers each run, so a step still pending from an earlier
 * run does nothing.
 */
#include "app/replay.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "core/console.h"
#include "core/literal_reader.h"
#include "core/render.h"
#include "core/text.h"
#include "results/test_file_lines.h"
#include "core/path_text.h"

namespace tamsel {

namespace {

// The source label given to the composer with every replayed message.
constexpr const char* kSource = "SIMULATOR";

// The "Msgs:" entry: an optional sign and digits, blanks around allowed.
long long read_whole_number(const std::string& text) {
  const std::string trimmed = trim_white_space(text);
  const std::optional<Json> number = read_number_literal(trimmed);
  // A literal that reads as a number but not as an integer is refused with the same message as
  // text that is no number at all.
  if (!number || !number->is_number_integer()) {
    throw std::invalid_argument("invalid literal for int() with base 10: " + quoted_form(text));
  }
  return number->get<long long>();
}

// The "Delay:" entry: a decimal number of seconds, blanks around allowed.
double read_delay(const std::string& text) {
  const std::optional<Json> number = read_number_literal(trim_white_space(text));
  if (!number) throw std::invalid_argument("could not convert string to float: " + quoted_form(text));
  const double delay = number->get<double>();
  // NaN, infinities and negative values are refused; zero is allowed and gives a zero-millisecond
  // timer between steps.
  if (!std::isfinite(delay) || delay < 0) {
    throw std::invalid_argument("the delay must be zero or more seconds, not " + render_double(delay));
  }
  return delay;
}

// payload[key] in text form; "" when the payload or the key is missing.
// A payload that is there but is no mapping is a failure.
std::string payload_text(const Json& message, const char* key) {
  const auto payload = message.find("zel_payload");
  if (payload == message.end()) return "";
  if (!payload->is_object()) throw std::runtime_error("zel_payload is not a mapping: " + render(*payload));
  const auto value = payload->find(key);
  return value == payload->end() ? "" : text_form(*value);
}

std::string kind_of(const Json& message) {
  const auto kind = message.find("zel_message");
  return kind == message.end() ? "" : text_form(*kind);
}

}  // namespace

Replay::Replay(const ProgramContext& context, Composer composer, StatusLine status, OneShotTimer timer)
    : context_(context), composer_(std::move(composer)), status_(std::move(status)), timer_(std::move(timer)) {}

// Calls running_changed_ only on a real change, so the repeated false from failures and the end is
// reported once.
void Replay::set_running(bool running) {
  if (running == running_) return;
  running_ = running;
  if (running_changed_) running_changed_(running);
}

void Replay::report_failure(const std::string& description) {
  set_running(false);
  const std::string text = "Simulation error: " + description;
  status_(text);
  context_.log(text);
}

void Replay::run_simulation(const std::string& file_text, const std::string& count_text,
                            const std::string& delay_text) {
  // Bumping run_ first cancels any step still pending from an earlier run, even if this run then
  // fails while reading its entries.
  ++run_;
  try {
    const std::string filename = trim_white_space(file_text);
    const bool limited = !trim_white_space(count_text).empty();
    const long long limit = limited ? read_whole_number(count_text) : 0;
    sim_delay_ = read_delay(delay_text);
    context_.print("Simulation delay = " + render_double(sim_delay_) + " seconds");
    sim_messages_.clear();
    load(filename, limit, limited);
    context_.print("Loaded " + std::to_string(sim_messages_.size()) + " delayed messages");
    // Step 0 is sent directly, so an error in it reaches the catch below and the status line;
    // later steps go through send_next.
    send(0);
  } catch (const std::exception& e) {
    report_failure(text_form(e));
  }
}

void Replay::load(const std::string& filename, long long limit, bool limited) {
  // Each line, with its number, must read as a literal mapping; any other line ends the load with
  // an error naming that number.
  for_each_test_file_line(context_.folder, path_from_text(filename), [&](std::size_t number, const std::string& line) {
    Json value;
    try {
      value = read_literal(line);
    } catch (const LiteralError& e) {
      throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
    }
    if (!value.is_object()) throw std::runtime_error("line " + std::to_string(number) + " is not a mapping");
    if (kind_of(value) == "start_list") {
      context_.print("SIM START LIST: " + payload_text(value, "division"));
      composer_(value, kSource);
      return;
    }
    // Start lists are not counted against the limit: with a limit of 2, the lines start list, A,
    // B, C keep A and B, and the start list is still applied.
    if (limited && static_cast<long long>(sim_messages_.size()) >= limit) return;
    sim_messages_.push_back(std::move(value));
  });
}

void Replay::send_next(std::size_t index) {
  try {
    send(index);
  } catch (const std::exception& e) {
    // A later step fails alone: the replay ends here, the status line keeps its step.
    console_line("Simulation step " + std::to_string(index + 1) + " failed: " + e.what(), std::cerr);
    set_running(false);
  }
}

void Replay::send(std::size_t index) {
  const std::size_t count = sim_messages_.size();
  // Past the last message, which is already the case at index 0 of an empty file, the replay ends
  // with the completion status.
  if (index >= count) {
    set_running(false);
    status_("Simulation complete - " + std::to_string(count) + " messages");
    return;
  }
  set_running(true);
  status_("Simulation " + std::to_string(index + 1) + "/" + std::to_string(count));
  const Json& message = sim_messages_[index];
  context_.print("SIM " + std::to_string(index + 1) + ": " + kind_of(message) + " - " +
               payload_text(message, "athleteName") + " - next in " + render_double(sim_delay_) + " sec");
  composer_(message, kSource);
  // Truncated toward zero; the window's timer counts in int milliseconds.
  const double capped = std::min(sim_delay_ * 1000.0, static_cast<double>(std::numeric_limits<int>::max()));
  const auto milliseconds = static_cast<long long>(capped);
  // The step captures this run's number; if another run starts before the timer fires, run differs
  // from run_ and the step is dropped.
  timer_(milliseconds, [this, run = run_, next = index + 1] {
    if (run == run_) send_next(next);
  });
}

Replay::OneShotTimer one_shot_timer(QObject& context) {
  return [&context](long long milliseconds, std::function<void()> callback) {
    // The replay caps the milliseconds at what an int holds.
    QTimer::singleShot(static_cast<int>(milliseconds), &context, std::move(callback));
  };
}

}  // namespace tamsel
