// The morning at Pine Lake: a pass, its score, the boat, then a Jump and a
// Trick score, each text checked character for character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "composer_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class WorkedExamples : public ComposerTest {
 protected:
  // Loads the W3 start list for every test, so the running-order overlay lists Jane and Ann.
  WorkedExamples() { process(action_message("start_list", start_list("W3", {"Doe, Jane", "Roe, Ann"}))); }
};

TEST_F(WorkedExamples, PassAnnouncesTheSkierAndSpeaksThePassSentence) {
  const std::string console = process(action_message("pass_data", jane_pass()));
  EXPECT_THAT(overlay_.calls(), ElementsAre("MessageMid/48: Announced Skier: Jane Doe at 36mph 38Off"));
  // The sentence shows W3 as Womens 3 and the pass number 2 as "2nd". It gives speed and rope both
  // ways: 36mph or 58, and 38Off or 11.25 meters.
  EXPECT_THAT(fakes_.speech.spoken(), ElementsAre("In the next pass, here at Pine Lake will be, Jane Doe in Womens 3 from "
                                            "Texas, on their 2nd pass, The speed is 36mph or 58, The rope is at "
                                            "38Off or 11.25 meters,"));
  EXPECT_THAT(fakes_.last_event.lines(), ElementsAre("pass_data"));
  EXPECT_EQ(fakes_.composer.athlete_division(), "W3");
  // The payload keys are listed in the payload's own order, and target comes last.
  EXPECT_THAT(console, HasSubstr("PROCESS ZEL [tcp]: pass_data\nTARGET: KolbreckANN\nPAYLOAD KEYS: ['athleteName', "
                                 "'passNumber', 'speed', 'rope', 'athleteEvent', 'round', 'athleteDivision', "
                                 "'athleteRegion', 'athleteGender', 'athleteId', 'target']\n"));
  // The PROCESSED line prints the whole message in Python dict style, with the payload nested in
  // it.
  EXPECT_THAT(console, HasSubstr(": PROCESSED, Data Dict: {'event': 'EXCHANGE', 'source': 'RelayServer', 'target': "
                                 "'KolbreckANN', 'command': 'zel_message', 'comment': 'Van_Trel', 'skierName': "
                                 "'DoNotShow', 'skierPass': '', 'skierSpeed': '', 'skierRope': '', 'zel_message': "
                                 "'pass_data', 'zel_payload': {'athleteName': 'Doe, Jane', 'passNumber': 2, "));
  EXPECT_THAT(console, HasSubstr(": Message: In the next pass, here at Pine Lake will be, Jane Doe in"));
}

TEST_F(WorkedExamples, ScorePostsTheScoreThenTheBoardAndTheRunningOrder) {
  process(action_message("pass_data", jane_pass()));
  const std::string console = process(action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25")));
  // One score makes four overlay updates after the pass. The running order comes from the start
  // list, with its names joined by CRLF.
  EXPECT_THAT(overlay_.calls(),
              ElementsAre("MessageMid/48: Announced Skier: Jane Doe at 36mph 38Off",
                          "MessageTop/36: Posted Score: Jane Doe 3.00 @ 58 / 11.25 (for a total score of: 105.0) "
                          "which is 1st place",
                          "MessageBoard/36: Leaderboard (W3):\n1. Doe, Jane - 105.0", "MessageBoardColor/rows: 1",
                          "MessageOrder/36: RunningOrder (W3):\n1. Doe, Jane\r\n2. Roe, Ann"));
  // The Slalom score "3.00 @ 58 / 11.25" is spoken as "3.00" with a total of 105.0, and the same
  // 105.0 is recorded on the board.
  EXPECT_EQ(fakes_.speech.spoken().back(),
            "The prior pass Slalom score, here at Pine Lake, for  Jane Doe, on their 2nd pass, was 3.00 (for a "
            "total score of: 105.0)  buoys,  which is 1st place");
  EXPECT_THAT(fakes_.last_event.lines(), ElementsAre("pass_data", "scoring_data"));
  // Here the round is given as the string "1", while get_leaderboard_string takes the number 1.
  EXPECT_EQ(fakes_.l_board.get_leaderboard("Slalom", "W3", "1"), (std::vector<LeaderboardRow>{{"Doe, Jane", 105.0}}));
  EXPECT_THAT(console, HasSubstr("Recorded Doe, Jane in Slalom, W3, round 1, with 105.0 points\n"));
  EXPECT_THAT(console, HasSubstr("\nLeaderboard (W3):\n1. Doe, Jane - 105.0\nRunningOrder (W3):\n1. Doe, "
                                 "Jane\r\n2. Roe, Ann\n"));
}

// A boat position is spoken but makes no overlay update.
TEST_F(WorkedExamples, BoatSentenceEndsWithOneBlank) {
  process(action_message("boatpath_position", boat_position()));
  EXPECT_THAT(fakes_.speech.spoken(), ElementsAre("Boat Entering Course here at Pine Lake "));
  EXPECT_THAT(fakes_.last_event.lines(), ElementsAre("boatpath_position"));
  EXPECT_TRUE(overlay_.calls().empty());
}

TEST_F(WorkedExamples, JumpAndTrickScoresHaveTheirOwnEndings) {
  process(action_message("pass_data", jane_pass()));
  process(action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25")));
  // The third argument is the pass number. A null pass number leaves "on their ... pass" out of
  // the Jump sentence, and 3 gives "3rd" in the Trick sentence.
  process(action_message("scoring_score", jane_score("Jump", 45.5, nullptr)));
  process(action_message("scoring_score", jane_score("Trick", 2450, 3)));
  const auto spoken = fakes_.speech.spoken();
  ASSERT_EQ(spoken.size(), 4u);
  EXPECT_EQ(spoken[2], "The prior pass Jump score, here at Pine Lake, for  Jane Doe, was 45.5 ,");
  EXPECT_EQ(spoken[3], "The prior pass Trick score, here at Pine Lake, for  Jane Doe, on their 3rd pass, was 2450 "
                       "points,");
  const auto calls = overlay_.calls();
  // The fourth call from the end is the Trick score's MessageTop, and it posts a blank total.
  EXPECT_EQ(calls[calls.size() - 4],
            "MessageTop/36: Posted Score: Jane Doe 2450 (for a total score of: ) which is 1st place");
  EXPECT_EQ(fakes_.l_board.get_leaderboard_string("Jump", "W3", 1), "1. Doe, Jane - 45.5");
  EXPECT_EQ(fakes_.l_board.get_leaderboard_string("Trick", "W3", 1), "1. Doe, Jane - 2450.0");
}

}  // namespace
}  // namespace tamsel::testing
