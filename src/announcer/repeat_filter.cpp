/*
 * Decides which sentences speech skips and builds the console line that reports a skip.
 */
#include "announcer/repeat_filter.h"

#include "core/render.h"

namespace tamsel {

bool RepeatFilter::skips(const std::string& msg, double now) const {
  // A repeat exactly dedupe_window seconds later is spoken. An empty sentence is skipped at any
  // time.
  const bool repeated = msg == prior_msg_ && now - prior_msg_time_ < dedupe_window;
  return repeated || msg.empty();
}

void RepeatFilter::remember_spoken(const std::string& msg, double now) {
  prior_msg_ = msg;
  prior_msg_time_ = now;
}

std::string skip_line(const std::string& msg) {
  return "Skipping blank or duplicate within " + render_double(dedupe_window) + "s: " + msg;
}

}  // namespace tamsel
