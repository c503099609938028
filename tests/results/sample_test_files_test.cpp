// The test files shipped in data/: every line is one action message in the
// literal notation, and the replay sample covers a tournament morning.
#include <gtest/gtest.h>

#include <map>

#include "core/literal_reader.h"
#include "core/render.h"
#include "results/test_file_lines.h"
#include "results_fixture.h"

namespace tamsel {
namespace {

// Reads a file from the source tree's data folder, skips empty lines, and parses each line as a
// literal. It checks that rendering the value gives back the same line byte for byte and that each
// value is an object.
std::vector<Json> messages_of(const char* name) {
  const std::string content = testing::read_file(testing::source_dir() / "data" / name);
  std::vector<Json> messages;
  for (const std::string_view line : split_test_file_lines(content)) {
    if (line.empty()) continue;
    messages.push_back(read_literal(line));
    EXPECT_EQ(render(messages.back()), line);  // written exactly as the log lines render it
    EXPECT_TRUE(messages.back().is_object());
  }
  return messages;
}

class SampleFile : public ::testing::TestWithParam<const char*> {};

// Every message in each sample names one of the two accepted targets and carries an object under
// zel_payload.
TEST_P(SampleFile, HoldsMessagesForTheAcceptedSites) {
  const std::vector<Json> messages = messages_of(GetParam());
  ASSERT_FALSE(messages.empty());
  for (const Json& message : messages) {
    const std::string target = message.value("target", "");
    EXPECT_TRUE(target == "KolbreckANN" || target == "DravenmereANN") << target;
    EXPECT_TRUE(message.at("zel_payload").is_object());
  }
}

INSTANTIATE_TEST_SUITE_P(Data, SampleFile,
                         ::testing::Values("start_list_test_messages.txt", "scoring_simulation_data_wsl.txt"));

// Counts message kinds and the scored events by athleteEvent, and looks for a name with any byte
// at or above 0x80, meaning non-ASCII text.
TEST(ReplaySample, CoversEveryEventKindWithScoresAndBoatPositions) {
  std::map<std::string, int> kinds;
  std::map<std::string, int> scored_events;
  bool accented_name = false;
  for (const Json& message : messages_of("scoring_simulation_data_wsl.txt")) {
    const std::string kind = message.at("zel_message");
    ++kinds[kind];
    const Json& payload = message.at("zel_payload");
    if (kind == "scoring_score") ++scored_events[payload.at("athleteEvent").get<std::string>()];
    const std::string name = payload.value("athleteName", "");
    accented_name = accented_name || std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
  }
  // The in-play kinds together reach at least 30, there are exactly three start lists, and Slalom,
  // Jump and Trick each have at least three scores.
  EXPECT_GE(kinds["pass_data"] + kinds["scoring_score"] + kinds["boatpath_position"], 30);
  EXPECT_EQ(kinds["start_list"], 3);
  for (const char* event : {"Slalom", "Jump", "Trick"}) EXPECT_GE(scored_events[event], 3) << event;
  EXPECT_TRUE(accented_name);
}

}  // namespace
}  // namespace tamsel
