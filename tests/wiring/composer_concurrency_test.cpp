// Two relay connections and a direct caller send interleaved scores: each
// message is processed whole under the composer lock, and the leaderboard
// ends with every score.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>

#include "announcer/composer.h"
#include "announcer/composer_fakes.h"
#include "intake/relay_harness.h"
#include "results/leaderboard.h"
#include "results/start_list.h"

namespace tamsel::testing {
namespace {

// Three senders of 25 scores each make 75 scores; indexes 00 to 24 keep every name the same
// length.
constexpr int kScoresPerSender = 25;

// "A07, Skier": a name of its own for every score.
std::string skier(char sender, int index) {
  // A name such as "A07, Skier" takes 10 characters plus the terminator. The exact length of 10 is
  // what the console check below relies on when it cuts the name out.
  char name[16];
  std::snprintf(name, sizeof name, "%c%02d, Skier", sender, index);
  return name;
}

// Every payload carries the same score, event, round and pass, so all 75 skiers earn equal points.
// No payload names a division.
Json score_payload(const std::string& name) {
  return {{"athleteName", name}, {"passNumber", 1}, {"score", "3.00 @ 58 / 11.25"}, {"athleteEvent", "Slalom"},
          {"round", 1}};
}

// Splits on '\n'. A trailing newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ComposerConcurrency, EveryMessageIsProcessedWholeAndEveryScoreIsKept) {
  TempWorkDir dir;
  RecordingOverlay overlay;
  ComposerOnFakes fakes(overlay);
  Composer& composer = fakes.composer;
  RelayUnderTest relay(zel_tcp_handler(composer));

  // One pass with only a division comes first, so the scores that follow, which carry none, are
  // recorded under W3. Its sentence is the "1 +" in the speech counts.
  composer.process_zel_message(Json{{"target", "KolbreckANN"},
                                    {"zel_message", "pass_data"},
                                    {"zel_payload", {{"athleteDivision", "W3"}}}},
                               "SIMULATOR");
  // Each call opens its own connection, so two relay threads give two interleaved connections.
  auto over_relay = [&](char sender) {
    LegacyClient client(relay.port());
    for (int i = 0; i < kScoresPerSender; ++i) {
      EXPECT_TRUE(client.send("KolbreckANN-scoring_score: " + score_payload(skier(sender, i)).dump() + "\n"));
    }
    // The threshold counts all three senders, so each relay thread keeps its client open until
    // every score has been spoken, not only its own.
    EXPECT_TRUE(eventually([&] { return fakes.speech.spoken().size() >= 1 + 3 * kScoresPerSender; }));
  };
  // Calls the composer straight from a test thread, concurrently with the relay's receiver work.
  auto direct = [&] {
    for (int i = 0; i < kScoresPerSender; ++i) {
      const Json message = {{"target", "KolbreckANN"},
                            {"zel_message", "scoring_score"},
                            {"zel_payload", score_payload(skier('C', i))}};
      // Half of them as JSON text, as the scoring service may send them.
      composer.on_message(i % 2 == 0 ? message : Json(message.dump()), "SIMULATOR");
    }
  };
  std::thread first(over_relay, 'A');
  std::thread second(over_relay, 'B');
  std::thread third(direct);
  first.join();
  second.join();
  third.join();
  const std::vector<std::string> console = lines_of(fakes.context.console());

  const std::size_t scores = 3 * kScoresPerSender;
  // Fatal on a wrong count, because the index walk below assumes one console block per score.
  ASSERT_EQ(fakes.speech.spoken().size(), 1 + scores);
  EXPECT_EQ(fakes.l_board.get_row_count("Slalom", "W3", 1), scores);
  for (char sender : {'A', 'B', 'C'}) {
    for (int i = 0; i < kScoresPerSender; ++i) {
      // Every skier ties on points, so each one is expected to hold "1st".
      EXPECT_EQ(fakes.l_board.get_skier_position_string(skier(sender, i), "Slalom", "W3", 1), "1st") << skier(sender, i);
    }
  }

  // Each score's lines stand together: its name, its recording, its sentence
  // and a board one row longer than the one before.
  std::size_t scores_seen = 0;
  for (std::size_t at = 0; at < console.size(); ++at) {
    // Messages that came over the relay log "[tcp]"; direct calls log "[SIMULATOR]".
    if (console[at] != "PROCESS ZEL [tcp]: scoring_score" && console[at] != "PROCESS ZEL [SIMULATOR]: scoring_score") {
      continue;
    }
    ++scores_seen;
    // Guards the fixed lines read below. The board rows and the lines after them are guarded one
    // by one.
    ASSERT_LT(at + 10, console.size());
    ASSERT_EQ(console[at + 1], "TARGET: KolbreckANN");
    ASSERT_EQ(console[at + 2], "PAYLOAD KEYS: ['athleteName', 'passNumber', 'score', 'athleteEvent', 'round']");
    ASSERT_EQ(console[at + 3].substr(0, 9), "Recorded ");
    // Cuts the fixed 10-character name, for example "B13, Skier", that starts after "Recorded ".
    const std::string name = console[at + 3].substr(9, 10);
    EXPECT_EQ(console[at + 3], "Recorded " + name + " in Slalom, W3, round 1, with 105.0 points");
    EXPECT_TRUE(contains(console[at + 4], ": PROCESSED, Data Dict: ")) << console[at + 4];
    EXPECT_TRUE(contains(console[at + 4], "'" + name + "'")) << console[at + 4];
    // "B13, Skier" is expected to be spoken as "Skier B13".
    const std::string spoken = "Skier " + name.substr(0, 3);
    EXPECT_TRUE(contains(console[at + 5], ": Message: The prior pass Slalom score, here at Pine Lake, for  " + spoken))
        << console[at + 5];
    // The console shows the board's first ten rows and how many more there are.
    EXPECT_EQ(console[at + 6], "Leaderboard (W3):");
    // The board gains a row per score. At the 12th score, 10 rows are shown, followed by "... and
    // 2 more".
    const std::size_t rows_shown = std::min<std::size_t>(scores_seen, 10);
    for (std::size_t row = 1; row <= rows_shown; ++row) {
      ASSERT_LT(at + 6 + row, console.size());
      EXPECT_TRUE(contains(console[at + 6 + row], std::to_string(row) + ". ")) << console[at + 6 + row];
    }
    // The first line after the header at at+6 and its shown rows.
    std::size_t next = at + 7 + rows_shown;
    if (scores_seen > rows_shown) {
      ASSERT_LT(next, console.size());
      EXPECT_EQ(console[next++], "... and " + std::to_string(scores_seen - rows_shown) + " more");
    }
    ASSERT_LT(next, console.size());
    EXPECT_EQ(console[next], "RunningOrder (W3):");
  }
  EXPECT_EQ(scores_seen, scores);

  // The four overlay updates of each score follow one another.
  const auto calls = overlay.calls();
  // Four calls per score, 300 in all; the count also expects the opening pass to add no overlay
  // call.
  ASSERT_EQ(calls.size(), 4 * scores);
  for (std::size_t score = 0; score < scores; ++score) {
    EXPECT_TRUE(calls[4 * score].starts_with("MessageTop/36: Posted Score: Skier ")) << calls[4 * score];
    EXPECT_TRUE(calls[4 * score + 1].starts_with("MessageBoard/36: Leaderboard (W3):\n1. "));
    // The background grows with the board: the first score gives "rows: 1", the 75th gives "rows:
    // 75". This proves each score's updates ran in turn.
    EXPECT_EQ(calls[4 * score + 2], "MessageBoardColor/rows: " + std::to_string(score + 1));
    EXPECT_EQ(calls[4 * score + 3], "MessageOrder/36: RunningOrder (W3):\n");
  }
}

}  // namespace
}  // namespace tamsel::testing
