// Posted scores: the score overlay, the sentence by event kind, and the board
// and running order, for readable, unreadable and refused scores.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "composer_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

struct ScoreCase {
  const char* name;
  // An empty before list runs the message with no pass processed first.
  std::vector<Json> before;  // messages processed first
  Json message;
  std::string posted;        // the MessageTop text
  std::string division;      // as the board and running-order headings show it
  std::string board;         // the rows below the board's heading
  std::string sentence;
  std::string console;  // a part of what `message` prints
};

// The four overlay updates of a score that passes the filter; no start list is loaded.
std::vector<std::string> score_overlays(const ScoreCase& c) {
  // Counts the rows as the number of newlines plus one, and as zero for an empty board. For
  // example, "1. Doe, Jane - 105.0" gives 1 row.
  const auto rows = c.board.empty() ? 0 : std::count(c.board.begin(), c.board.end(), '\n') + 1;
  // The running order has no rows after its heading because no start list is loaded.
  return {"MessageTop/36: " + c.posted, "MessageBoard/36: Leaderboard (" + c.division + "):\n" + c.board,
          "MessageBoardColor/rows: " + std::to_string(rows), "MessageOrder/36: RunningOrder (" + c.division + "):\n"};
}

class PostedScores : public ComposerTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(PostedScores, PostSpeakAndShowTheBoard) {
  const ScoreCase& c = GetParam();
  for (const Json& message : c.before) process(message);
  // Only the overlay calls made by message itself are compared. The calls made by the before
  // messages are sliced off.
  const std::size_t calls_before = overlay_.calls().size();
  const std::size_t spoken_before = fakes_.speech.spoken().size();
  const std::string console = process(c.message);
  const auto calls = overlay_.calls();
  EXPECT_THAT(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end()),
              ElementsAreArray(score_overlays(c)));
  // All four as one message, so that they can reach OBS in one go.
  EXPECT_EQ(overlay_.message_sizes().back(), std::to_string(score_overlays(c).size()));
  // Exactly one new sentence is spoken for the scored message.
  ASSERT_EQ(fakes_.speech.spoken().size(), spoken_before + 1);
  EXPECT_EQ(fakes_.speech.spoken().back(), c.sentence);
  EXPECT_THAT(console, HasSubstr(c.console));
  EXPECT_EQ(fakes_.last_event.lines().back(), "scoring_data");
}

// Shared messages are built once and reused by several cases.
const Json kJanePass = action_message("pass_data", jane_pass());
const Json kJaneSlalom = action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25"));
const Json kJaneJump = action_message("scoring_score", jane_score("Jump", 45.5));

// A Trick score under a name that is on no board.
Json poe_trick(const Json& score) {
  return action_message("scoring_score", with_changes(jane_score("Trick", score), {{"athleteName", "Poe, Ed"}}));
}

// A skier who is not on the board gets the place text "Skier not found.", and an unreadable score
// leaves the total blank. The first case has no pass before it, so the division heading is empty.
// When the Slalom score "2.00 @ 58 @ 11.25" cannot be read, the full text is posted but the
// sentence says "2.00". The earlier recorded score keeps Jane 1st. An empty score or a missing
// name ends the sentence early, and the console still prints a Message line.
INSTANTIATE_TEST_SUITE_P(Scores, PostedScores, ::testing::Values(
    ScoreCase{"SkierNotFoundOnAnEmptyDivision", {}, kJaneJump,
              "Posted Score: Jane Doe 45.5 (for a total score of: ) which is Skier not found. place", "", "",
              "The prior pass Jump score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 45.5 ,",
              "Leaderboard: division unknown for Doe, Jane (Jump)\n"},
    ScoreCase{"UnreadableSlalomScoreHasAnEmptyTotal", {kJanePass},
              action_message("scoring_score", jane_score("Slalom", "3.00 at 58 / 11.25")),
              "Posted Score: Jane Doe 3.00 at 58 / 11.25 (for a total score of: ) which is Skier not found. place",
              "W3", "",
              "The prior pass Slalom score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 3.00 at 58 / "
              "11.25 (for a total score of: )  buoys,  which is Skier not found. place",
              "Leaderboard score parse error: Doe, Jane, 3.00 at 58 / 11.25: "},
    ScoreCase{"UnreadableScoreKeepsThePlaceAlreadyHeld", {kJanePass, kJaneSlalom},
              action_message("scoring_score", jane_score("Slalom", "2.00 @ 58 @ 11.25")),
              "Posted Score: Jane Doe 2.00 @ 58 @ 11.25 (for a total score of: ) which is 1st place",
              "W3", "1. Doe, Jane - 105.0",
              "The prior pass Slalom score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 2.00 (for a "
              "total score of: )  buoys,  which is 1st place",
              "Leaderboard score parse error: Doe, Jane, 2.00 @ 58 @ 11.25: "},
    ScoreCase{"SlalomScoreThatIsANumberIsSpokenInItsTextForm", {kJanePass},
              action_message("scoring_score", jane_score("Slalom", 42)),
              "Posted Score: Jane Doe 42 (for a total score of: ) which is Skier not found. place",
              "W3", "",
              "The prior pass Slalom score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 42 (for a "
              "total score of: )  buoys,  which is Skier not found. place",
              "Leaderboard score parse error: Doe, Jane, 42: "},
    ScoreCase{"TrickForANameOnNoBoardShowsTheAbsentDivision", {kJanePass}, poe_trick(2450),
              "Posted Score: Ed Poe 2450 (for a total score of: ) which is Skier not found. place",
              "None", "",
              "The prior pass Trick score, here at Pine Lake, for  Ed Poe, on their 2nd pass, was 2450 points,",
              "Leaderboard: division unknown for Poe, Ed (Trick)\n"},
    ScoreCase{"TrickTakesTheDivisionOfTheSkiersFirstBoard", {kJanePass, kJaneSlalom},
              action_message("scoring_score", jane_score("Trick", "2450")),
              "Posted Score: Jane Doe 2450 (for a total score of: ) which is 1st place",
              "W3", "1. Doe, Jane - 2450.0",
              "The prior pass Trick score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 2450 points,",
              "Recorded Doe, Jane in Trick, W3, round 1, with 2450.0 points\n"},
    ScoreCase{"AScoreOfTheNumberZeroIsRecorded", {kJanePass, kJaneSlalom},
              action_message("scoring_score", jane_score("Trick", 0)),
              "Posted Score: Jane Doe 0 (for a total score of: ) which is 1st place",
              "W3", "1. Doe, Jane - 0.0",
              "The prior pass Trick score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 0 points,",
              "Recorded Doe, Jane in Trick, W3, round 1, with 0.0 points\n"},
    ScoreCase{"AnEmptyScoreIsNeitherRecordedNorSpoken", {kJanePass},
              action_message("scoring_score", jane_score("Slalom", "", 0)),
              "Posted Score: Jane Doe  (for a total score of: ) which is Skier not found. place",
              "W3", "",
              "The prior pass Slalom score, here at Pine Lake, for  Jane Doe,", "Message: The prior pass"},
    ScoreCase{"ScoreWithoutANameStillPostsTheOverlay", {kJanePass},
              action_message("scoring_score", with_changes(jane_score("Barefoot", 7), {{"athleteName", nullptr}})),
              "Posted Score:  7 (for a total score of: ) which is Skier not found. place",
              "W3", "",
              "The prior pass Barefoot score, here at Pine Lake, for on their 2nd pass,", "Message: The prior pass"}),
    by_case_name);

// Jane's 43.0 does not replace her 45.5, and Roe's 44.0 ranks 2nd below it. A Jump score posts a
// blank total.
TEST_F(ComposerTest, JumpKeepsTheBestAndTheSecondSkierRanksBelow) {
  process(action_message("pass_data", jane_pass()));
  process(action_message("scoring_score", jane_score("Jump", 45.5)));
  process(action_message("scoring_score", jane_score("Jump", 43.0)));
  process(action_message("scoring_score", with_changes(jane_score("Jump", "44.0"), {{"athleteName", "Roe, Ann"}})));
  // Counting back from the end, each score adds four updates, so end()[-4] is the MessageTop of
  // Roe's score.
  EXPECT_EQ(overlay_.calls().end()[-4],
            "MessageTop/36: Posted Score: Ann Roe 44.0 (for a total score of: ) which is 2nd place");
  EXPECT_EQ(overlay_.calls().end()[-3], "MessageBoard/36: Leaderboard (W3):\n1. Doe, Jane - 45.5\n2. Roe, Ann - 44.0");
  EXPECT_EQ(overlay_.calls().end()[-2], "MessageBoardColor/rows: 2");
}

// The console shows a long board's first ten rows; OBS gets all of them.
TEST_F(ComposerTest, ConsoleShowsTheFirstTenRowsOfALongBoardAndObsTheWholeBoard) {
  process(action_message("pass_data", jane_pass()));
  std::string board;
  std::string console;
  // Twelve skiers score 99 down to 88, so each one's rank equals their number and the board rows
  // come in loop order.
  for (int skier = 1; skier <= 12; ++skier) {
    const std::string name = "Skier " + std::to_string(skier);
    // Builds the expected board row by row, such as "3. Skier 3 - 97.0", with a newline between
    // rows.
    board += (skier > 1 ? "\n" : "") + std::to_string(skier) + ". " + name + " - " + std::to_string(100 - skier) + ".0";
    console = process(
        action_message("scoring_score", with_changes(jane_score("Jump", 100 - skier), {{"athleteName", name}})));
    // With ten rows the console still shows the whole board and no "... and" line.
    if (skier == 10) {
      EXPECT_THAT(console, HasSubstr("\nLeaderboard (W3):\n" + board + "\nRunningOrder (W3):\n"));
    }
  }
  EXPECT_EQ(overlay_.calls().end()[-3], "MessageBoard/36: Leaderboard (W3):\n" + board);
  // Cuts the expected board just before row 11. The console then adds "... and 2 more" for the two
  // rows it leaves out.
  const std::string first_ten = board.substr(0, board.find("\n11. "));
  EXPECT_THAT(console, HasSubstr("\nLeaderboard (W3):\n" + first_ten + "\n... and 2 more\nRunningOrder (W3):\n"));
  EXPECT_THAT(console, Not(HasSubstr("Skier 11 - ")));
}

}  // namespace
}  // namespace tamsel::testing

