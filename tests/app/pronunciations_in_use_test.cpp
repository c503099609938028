// Pronunciations change the text the voice receives and nothing else: the
// OBS texts, the cache files and the log keep the sentences as composed.
#include "app/pronunciations_in_use.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "announcer/composer_fixture.h"
#include "output/speech/speech_doubles.h"
#include "output/speech/speech_pipeline.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The composer's sentences spoken at once, so a run ends when its last message is handled.
class SpokenAtOnce final : public SpeechSink {
 public:
  explicit SpokenAtOnce(SpeechPipeline& pipeline) : pipeline_(pipeline) {}
  void speak_queued(const std::string& text) override { pipeline_.speak(text); }

 private:
  SpeechPipeline& pipeline_;
};

struct Announced {
  std::vector<std::string> overlay;
  std::map<std::string, std::string> files;  // the working directory's caches and logs
  std::vector<std::string> voice;            // what the voice was asked to render
  std::vector<std::string> lines;            // the pipeline's log and console lines
};

// A log's lines without the time each begins with.
std::string without_timestamps(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t after_time = line.find(": ");
    kept += (after_time == std::string::npos ? line : line.substr(after_time + 2)) + "\n";
  }
  return kept;
}

Announced announce(const char* pronunciations) {
  TempWorkDir dir;
  EventLog log;
  SpeechParts parts;
  parts.engine = std::make_unique<ScriptedEngine>(log, "neural");
  parts.directory = dir.path() / "sound";
  std::filesystem::create_directory(parts.directory);
  parts.player = std::make_unique<ScriptedPlayer>(log, parts.directory);
  parts.lines = log.lines();
  SpeechPipeline pipeline(std::move(parts));
  PronunciationsInUse in_use(Pronunciations::from_settings(Json::parse(pronunciations)));
  pipeline.set_text_transform([&in_use](const std::string& text) { return in_use.apply(text); });

  Leaderboard l_board("E1");
  StartList s_list("E1");
  RecordingOverlay overlay;
  SpokenAtOnce speech(pipeline);
  RecordingLastEvent last_event;
  FakeClock clock;
  FixedLake lake("Pine Lake");
  Composer composer(l_board, s_list, {overlay, speech, last_event, clock, lake});
  composer.process_zel_message(action_message("pass_data", jane_pass()), "tcp");
  clock.advance(30.0);
  composer.process_zel_message(action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25")), "tcp");

  Announced run;
  run.overlay = overlay.calls();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string content = read_file(entry.path());
    run.files[entry.path().filename().string()] =
        entry.path().extension() == ".txt" ? without_timestamps(content) : content;
  }
  for (const std::string& event : log.events()) {
    if (event.starts_with("neural renders ")) run.voice.push_back(event);
    if (event.starts_with("log ") || event.starts_with("console ")) run.lines.push_back(event);
  }
  return run;
}

TEST(PronunciationsInUse, ChangeOnlyWhatTheVoiceIsGiven) {
  const Announced plain = announce("{}");
  const Announced spelt = announce(R"({"DOE": "Dough"})");
  ASSERT_FALSE(plain.voice.empty());
  EXPECT_THAT(plain.voice, Contains(HasSubstr("Doe")));
  for (const std::string& rendered : spelt.voice) EXPECT_THAT(rendered, Not(HasSubstr("Doe")));
  EXPECT_THAT(spelt.voice, Contains(HasSubstr("Dough")));
  EXPECT_EQ(spelt.overlay, plain.overlay);
  EXPECT_EQ(spelt.files, plain.files);
  EXPECT_FALSE(plain.files.empty());
  EXPECT_EQ(spelt.lines.size(), plain.lines.size());
  for (std::size_t i = 0; i < std::min(spelt.lines.size(), plain.lines.size()); ++i) {
    // Announcement paths differ from run to run; everything else is the same.
    if (plain.lines[i].find("tamsel_announcement_") == std::string::npos) {
      EXPECT_EQ(spelt.lines[i], plain.lines[i]);
    }
  }
}

TEST(PronunciationsInUse, ANewListTakesOverForTheNextText) {
  PronunciationsInUse in_use(Pronunciations::from_settings(Json::parse(R"({"Doe": "Dough"})")));
  EXPECT_EQ(in_use.apply("Jane Doe scored"), "Jane Dough scored");
  in_use.use(Pronunciations::from_settings(Json::parse(R"({"Jane": "Jayne"})")));
  EXPECT_EQ(in_use.apply("Jane Doe scored"), "Jayne Doe scored");
}

}  // namespace
}  // namespace tamsel::testing
