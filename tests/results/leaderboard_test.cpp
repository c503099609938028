/*
 * Tests Leaderboard, which holds scores by event, division and round for one event id and writes
 * them to that id's leaderboardCache file in the test's working folder. Each test adds scores with
 * add_score or add_score_string. It then checks the rows, the numbered text, the ranks and
 * ordinals, the console line printed by each add, and the cache file. Parameterized suites cover
 * four things: which score each event kind keeps when a skier scores twice, lookups that miss,
 * ordinal suffixes, and adds that are refused without touching the board or the disk.
 */
#include "results/leaderboard.h"

#include <gtest/gtest.h>

#include "core/render.h"
#include "results_fixture.h"

namespace tamsel {
namespace {


class LeaderboardTest : public testing::ResultsTest {
 protected:
  // The division is always "M3", and the event and round default to Slalom and 1, so most tests
  // vary only the name and the score.
  void add(const char* name, double score, const Json& event = "Slalom", const Json& round = 1) {
    board_.add_score(name, "M3", round, score, event);
  }
  std::vector<LeaderboardRow> rows(const Json& event = "Slalom", const Json& round = 1) const {
    return board_.get_leaderboard(event, "M3", round);
  }

  // Built for event id "E1", so the file the tests read back is E1_leaderboardCache.json.
  Leaderboard board_{context_, "E1"};
};

// first and second are Json so a score can be given as a number or as text, as the Trick cases do.
struct StoringCase {
  const char* event;
  Json first;
  Json second;
  double stored;
  const char* recorded_line;  // printed after the second score
};

class StoringRules : public LeaderboardTest, public ::testing::WithParamInterface<StoringCase> {};

// Roe's 10.0 ranks below every Doe score in the table, so Doe's row is always front() and the
// board size shows Doe was replaced rather than added twice.
TEST_P(StoringRules, KeepsTheScoreItsEventKindKeeps) {
  const StoringCase& c = GetParam();
  board_.add_score("Doe, Jane", "M3", 1, c.first, c.event);
  board_.add_score("Roe, Ann", "M3", 1, 10.0, c.event);
  // Taken before the second add; checking it is non-empty shows that the earlier adds had already
  // written the file.
  const std::string first_file = testing::read_file(in_folder("E1_leaderboardCache.json"));
  const std::string console = console_of([&] { board_.add_score("Doe, Jane", "M3", 1, c.second, c.event); });
  EXPECT_EQ(console, std::string(c.recorded_line) + "\n");
  const auto board = rows(c.event);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board.front(), LeaderboardRow("Doe, Jane", c.stored));
  // Every accepted add rewrites the file, also when a jump was not better.
  EXPECT_NE(testing::read_file(in_folder("E1_leaderboardCache.json")).find("\"Doe, Jane\": " + render_double(c.stored)),
            std::string::npos);
  EXPECT_FALSE(first_file.empty());
}

// Slalom, Trick and Barefoot keep the latest score even when it is lower (105.0 then 90.0 gives
// 90.0). Jump keeps the higher one (45.5 then 43.0 stays 45.5, then 46.0 gives 46.0). The recorded
// line prints the kept score, not the submitted one. Text with spaces, such as " 2600.5 ", is read
// as the number.
INSTANTIATE_TEST_SUITE_P(ByEventKind, StoringRules, ::testing::Values(
    StoringCase{"Slalom", 105.0, 90.0, 90.0, "Recorded Doe, Jane in Slalom, M3, round 1, with 90.0 points"},
    StoringCase{"Jump", 45.5, 43.0, 45.5, "Recorded Doe, Jane in Jump, M3, round 1, with 45.5 points"},
    StoringCase{"Jump", 45.5, 45.5, 45.5, "Recorded Doe, Jane in Jump, M3, round 1, with 45.5 points"},
    StoringCase{"Jump", 45.5, 46.0, 46.0, "Recorded Doe, Jane in Jump, M3, round 1, with 46.0 points"},
    StoringCase{"Trick", 2450, 2300, 2300.0, "Recorded Doe, Jane in Trick, M3, round 1, with 2300.0 points"},
    StoringCase{"Trick", "2450", " 2600.5 ", 2600.5, "Recorded Doe, Jane in Trick, M3, round 1, with 2600.5 points"},
    StoringCase{"Barefoot", 12.0, 11.0, 11.0, "Recorded Doe, Jane in Barefoot, M3, round 1, with 11.0 points"}));

// Equal scores keep the order of first recording, and re-adding A with the same score does not
// move it behind B.
TEST_F(LeaderboardTest, ReplacedScoreKeepsItsPlaceInRecordingOrder) {
  add("A", 100.0);
  add("B", 100.0);
  add("A", 100.0);  // replaced, not moved: A still comes first among equals
  EXPECT_EQ(board_.get_leaderboard_string("Slalom", "M3", 1), "1. A - 100.0\n2. B - 100.0");
}

TEST_F(LeaderboardTest, TiesShareARankAndKeepRecordingOrder) {
  add("A", 105.0);
  add("B", 105.0);
  add("C", 110.0);
  add("D", 100.0);
  EXPECT_EQ(board_.get_leaderboard_string("Slalom", "M3", 1), "1. C - 110.0\n2. A - 105.0\n3. B - 105.0\n4. D - 100.0");
  const std::pair<const char*, const char*> positions[] = {{"C", "1st"}, {"A", "2nd"}, {"B", "2nd"}, {"D", "4th"}};
  for (const auto& [name, position] : positions) {
    EXPECT_EQ(board_.get_skier_position_string(name, "Slalom", "M3", 1), position) << name;
  }
  // The numeric position agrees with the ordinal text: D is 4, not 3.
  EXPECT_EQ(board_.get_skier_position("D", "Slalom", "M3", 1), 4u);
  EXPECT_EQ(board_.get_row_count("Slalom", "M3", 1), 4u);
}

// Round 1 and "1" reach the same board. A has 50.0 against B's 60.0, so A is 2nd. "01" and 1.0 are
// keys of their own and find nothing.
TEST_F(LeaderboardTest, RoundAsNumberAndAsTextIsTheSameBoard) {
  add("A", 50.0, "Slalom", 1);
  add("B", 60.0, "Slalom", "1");
  EXPECT_EQ(rows("Slalom", 1), rows("Slalom", "1"));
  EXPECT_EQ(rows("Slalom", "1").size(), 2u);
  EXPECT_EQ(board_.get_row_count("Slalom", "M3", "1"), 2u);
  EXPECT_EQ(board_.get_skier_position_string("A", "Slalom", "M3", 1), "2nd");
  EXPECT_TRUE(rows("Slalom", "01").empty());
  EXPECT_TRUE(rows("Slalom", 1.0).empty());  // a double round is "1.0", another key
}

// Fields are Json so a case can pass null, as the absent-division case does.
struct NotFoundCase {
  const char* name;
  Json event;
  Json division;
  Json round;
};

class SkierNotFound : public LeaderboardTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(SkierNotFound, BothPositionOperationsSaySo) {
  add("Doe, Jane", 105.0);
  const NotFoundCase& c = GetParam();
  EXPECT_EQ(board_.get_skier_position(c.name, c.event, c.division, c.round), std::nullopt);
  EXPECT_EQ(board_.get_skier_position_string(c.name, c.event, c.division, c.round), "Skier not found.");
}

INSTANTIATE_TEST_SUITE_P(Misses, SkierNotFound, ::testing::Values(
    NotFoundCase{"Roe, Ann", "Slalom", "M3", 1},        // not on the board
    NotFoundCase{"doe, jane", "Slalom", "M3", 1},       // names match exactly
    NotFoundCase{"Doe, Jane", "Jump", "M3", 1},         // missing event
    NotFoundCase{"Doe, Jane", "Slalom", "M3", 2},       // missing round
    NotFoundCase{"Doe, Jane", "Slalom", "W3", 1},       // missing division
    NotFoundCase{"Doe, Jane", "Slalom", nullptr, 1}));  // absent division

class OrdinalSuffix : public LeaderboardTest, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

// Skier i gets 1000 - i, so scores fall strictly and Skier i ranks i-th; for rank 3 the scores are
// 999, 998, 997 and Skier 3 is "3rd".
TEST_P(OrdinalSuffix, FollowsEnglishOrdinals) {
  const auto [rank, ordinal] = GetParam();
  for (int i = 1; i <= rank; ++i) add(("Skier " + std::to_string(i)).c_str(), 1000.0 - i);
  EXPECT_EQ(board_.get_skier_position_string("Skier " + std::to_string(rank), "Slalom", "M3", 1), ordinal);
}

// 11, 12 and 13, also inside 111 to 113, take "th", while 21, 101 and 121 take "st".
INSTANTIATE_TEST_SUITE_P(Ranks, OrdinalSuffix, ::testing::Values(
    std::pair{1, "1st"}, std::pair{2, "2nd"}, std::pair{3, "3rd"}, std::pair{4, "4th"}, std::pair{10, "10th"},
    std::pair{11, "11th"}, std::pair{12, "12th"}, std::pair{13, "13th"}, std::pair{20, "20th"},
    std::pair{21, "21st"}, std::pair{22, "22nd"}, std::pair{23, "23rd"}, std::pair{101, "101st"},
    std::pair{111, "111th"}, std::pair{112, "112th"}, std::pair{113, "113th"}, std::pair{121, "121st"}));

struct RefusedCase {
  Json name;
  Json division;
  Json score_string;  // a null one goes to add_score with the score below
  Json score;
  const char* line;
};

class RefusedAdd : public LeaderboardTest, public ::testing::WithParamInterface<RefusedCase> {};

// A separate board for "E2" is used so the check that no E2 file exists is not affected by the
// fixture's E1 board.
TEST_P(RefusedAdd, PrintsWhyAndChangesNothing) {
  const RefusedCase& c = GetParam();
  Leaderboard board(context_, "E2");
  const std::string console = console_of([&] {
    if (c.score_string.is_null()) {
      board.add_score(c.name, c.division, 1, c.score, "Jump");
    } else {
      board.add_score_string(c.name, c.division, 1, c.score_string);
    }
  });
  EXPECT_EQ(console, std::string(c.line) + "\n");
  EXPECT_EQ(files().count("E2_leaderboardCache.json"), 0u);
  // Both events are summed because add_score goes to Jump here while add_score_string records
  // under Slalom.
  EXPECT_EQ(board.get_row_count("Jump", c.division, 1) + board.get_row_count("Slalom", c.division, 1), 0u);
}

// Checks run name, then division, then score: an empty name with an empty division and a bad score
// reports only the name. Infinite, boolean and null scores are refused, the last two printed as
// True and None. The last two cases show the score text is parsed first.
INSTANTIATE_TEST_SUITE_P(Checks, RefusedAdd, ::testing::Values(
    RefusedCase{"", "M3", nullptr, 40.0, "Leaderboard: missing skier name"},
    RefusedCase{nullptr, "M3", nullptr, 40.0, "Leaderboard: missing skier name"},
    RefusedCase{"", "", nullptr, "x", "Leaderboard: missing skier name"},
    RefusedCase{"Doe, Jane", "", nullptr, 40.0, "Leaderboard: division unknown for Doe, Jane (Jump)"},
    RefusedCase{"Doe, Jane", nullptr, nullptr, 40.0, "Leaderboard: division unknown for Doe, Jane (Jump)"},
    RefusedCase{"Doe, Jane", "M3", nullptr, "forty", "Leaderboard: invalid score for Doe, Jane: forty"},
    RefusedCase{"Doe, Jane", "M3", nullptr, "", "Leaderboard: invalid score for Doe, Jane: "},
    RefusedCase{"Doe, Jane", "M3", nullptr, "inf", "Leaderboard: invalid score for Doe, Jane: inf"},
    RefusedCase{"Doe, Jane", "M3", nullptr, true, "Leaderboard: invalid score for Doe, Jane: True"},
    RefusedCase{"Doe, Jane", "M3", nullptr, nullptr, "Leaderboard: invalid score for Doe, Jane: None"},
    RefusedCase{"Doe, Jane", "M3", "3.00 @ 58", nullptr,
                "Leaderboard score parse error: Doe, Jane, 3.00 @ 58: the score needs exactly one '/' after the '@'"},
    // The score string is read before the name and the division are checked.
    RefusedCase{"", "", "x @ 58 / 11.25", nullptr,
                "Leaderboard score parse error: , x @ 58 / 11.25: the buoys field is not a number"}));

// 105.0 is (58 - 25) / 3 * 6 = 66, plus 6 for each of the six table lengths longer than 11.25,
// plus 3 buoys; the outer quotes are stripped.
TEST_F(LeaderboardTest, ScoreStringRecordsTheSlalomTotal) {
  const std::string console =
      console_of([&] { board_.add_score_string("Doe, John", "M3", 1, "\"3.00 @ 58 / 11.25\""); });
  EXPECT_EQ(console, "Recorded Doe, John in Slalom, M3, round 1, with 105.0 points\n");
  EXPECT_EQ(board_.get_leaderboard_string("Slalom", "M3", 1), "1. Doe, John - 105.0");
}

// A skier found under two divisions reports the one seen first, here M3 from Slalom round 1 rather
// than M4 from Jump round 2.
TEST_F(LeaderboardTest, DivisionOfASkierIsTheFirstThatHoldsTheName) {
  board_.add_score("Doe, Jane", "M3", 1, 105.0, "Slalom");
  board_.add_score("Doe, Jane", "M4", 2, 45.5, "Jump");
  board_.add_score("Roe, Ann", "W2", 1, 40.0, "Jump");
  EXPECT_EQ(board_.get_skier_division("Doe, Jane"), "M3");
  EXPECT_EQ(board_.get_skier_division("Roe, Ann"), "W2");
  EXPECT_EQ(board_.get_skier_division("Nobody"), std::nullopt);
  EXPECT_EQ(board_.get_skier_division(nullptr), std::nullopt);
}

TEST_F(LeaderboardTest, EmptyBoardGivesEmptyTextAndNoRows) {
  EXPECT_EQ(board_.get_leaderboard_string("Slalom", "M3", 1), "");
  EXPECT_EQ(board_.get_row_count("Slalom", "M3", 1), 0u);
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace tamsel
