#pragma once
// A composer on fresh stores in a temporary working directory, with
// recording fakes for its ports, and builders of the feed's messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "announcer/composer_fakes.h"
#include "core/json.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

// An action message in the relay's layout.
inline Json action_message(const std::string& kind, Json payload, const Json& target = "KolbreckANN",
                           const Json& command = "zel_message") {
  return Json{{"event", "EXCHANGE"},    {"source", "RelayServer"}, {"target", target},
              {"command", command},     {"comment", "Van_Trel"},   {"skierName", "DoNotShow"},
              {"skierPass", ""},        {"skierSpeed", ""},        {"skierRope", ""},
              {"zel_message", kind},    {"zel_payload", std::move(payload)}};
}

// The pass of the worked example: Doe, Jane in W3 from TX, pass 2 at 58 km/h on 11.25 m.
inline Json jane_pass() {
  return {{"athleteName", "Doe, Jane"}, {"passNumber", 2},         {"speed", 58},
          {"rope", "11.25"},            {"athleteEvent", "Slalom"}, {"round", 1},
          {"athleteDivision", "W3"},    {"athleteRegion", "TX"},   {"athleteGender", "F"},
          {"athleteId", 17},            {"target", "dock"}};
}

inline Json jane_score(const Json& event, const Json& score, const Json& pass = 2) {
  Json payload = {{"athleteName", "Doe, Jane"}, {"passNumber", pass}, {"speed", 58},  {"rope", "11.25"},
                  {"score", score},             {"athleteEvent", event}, {"round", 1}, {"athleteRegion", "TX"}};
  if (pass.is_null()) payload.erase("passNumber");
  return payload;
}

// `base` with the members of `changes` set, or removed where they are null.
inline Json with_changes(Json base, const Json& changes) {
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      base.erase(key);
    } else {
      base[key] = value;
    }
  }
  return base;
}

inline Json boat_position() { return {{"position", -54.0}, {"time", 12.5}, {"athleteEvent", "Slalom"}}; }

inline Json start_list(const std::string& division, const std::vector<std::string>& names) {
  Json athletes = Json::array();
  for (const auto& name : names) athletes.push_back({{"athleteName", name}});
  return {{"division", division}, {"startlist_athletes", athletes}};
}

// Names each row of a case table after its `name` member.
inline constexpr auto by_case_name = [](const auto& row) { return std::string(row.param.name); };

class ComposerTest : public ::testing::Test {
 protected:
  // Processes `data` 30 seconds after the previous message, far outside the
  // repeat window, and returns what it printed on standard output.
  std::string process(const Json& data, const Json& source = "tcp") {
    fakes_.clock.advance(30.0);
    ::testing::internal::CaptureStdout();
    fakes_.composer.process_zel_message(data, source);
    return ::testing::internal::GetCapturedStdout();
  }

  TempWorkDir dir_;
  RecordingOverlay overlay_;
  ComposerOnFakes fakes_{overlay_};
};

}  // namespace tamsel::testing
