#pragma once
// The blank-and-repeat filter in front of speech: a sentence equal to the one
// queued last, within `dedupe_window` seconds of queuing it, is not spoken
// again, and neither is an empty sentence.
#include <string>

namespace tamsel {

inline constexpr double dedupe_window = 10.0;

class RepeatFilter {
 public:
  // True when `msg` must be skipped at `now`; a skip changes nothing.
  bool skips(const std::string& msg, double now) const;

  // `msg` was handed to speech at `now`: the window counts from here.
  void remember_spoken(const std::string& msg, double now);

  const std::string& prior_msg() const { return prior_msg_; }
  double prior_msg_time() const { return prior_msg_time_; }

 private:
  std::string prior_msg_;
  double prior_msg_time_ = 0;
};

// "Skipping blank or duplicate within 10.0s: {msg}".
std::string skip_line(const std::string& msg);

}  // namespace tamsel
