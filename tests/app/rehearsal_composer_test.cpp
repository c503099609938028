// A test replay beside a live event: the rehearsal's skiers are ranked among
// themselves and the live standings, running order and cache files stay as
// they were, while the replay's overlay texts and sentences go out as before.
#include "app/rehearsal_composer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "announcer/composer_fixture.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

Json pass_of(const std::string& name) {
  return action_message("pass_data", with_changes(jane_pass(), {{"athleteName", name}}));
}

Json score_of(const std::string& name, const std::string& score) {
  return action_message("scoring_score", with_changes(jane_score("Slalom", score), {{"athleteName", name}}));
}

class RehearsalBesideALiveEvent : public ComposerTest {
 protected:
  RehearsalBesideALiveEvent() {
    process(action_message("start_list", start_list("W3", {"Doe, Jane", "Roe, Ann"})));
    process(pass_of("Doe, Jane"));
    process(score_of("Doe, Jane", "3.00 @ 58 / 11.25"));
    live_board_file_ = read_file(fakes_.l_board.filename());
    live_list_file_ = read_file(fakes_.s_list.filename());
  }

  // A test file's start list, pass and better score, through the rehearsal.
  std::string rehearse(const std::string& name) {
    return fakes_.context.console_of([&] {
      for (const Json& message : {action_message("start_list", start_list("W3", {name})), pass_of(name),
                                  score_of(name, "6.00 @ 58 / 10.25")}) {
        fakes_.clock.advance(30.0);
        rehearsal_.process_zel_message(message, "SIMULATOR");
      }
    });
  }

  void expect_live_event_untouched() {
    EXPECT_EQ(fakes_.l_board.get_leaderboard("Slalom", "W3", 1), (std::vector<LeaderboardRow>{{"Doe, Jane", 105.0}}));
    EXPECT_EQ(fakes_.l_board.get_skier_position_string("Doe, Jane", "Slalom", "W3", 1), "1st");
    EXPECT_EQ(fakes_.s_list.get_start_list("W3"), (std::vector<std::string>{"Doe, Jane", "Roe, Ann"}));
    EXPECT_EQ(read_file(fakes_.l_board.filename()), live_board_file_);
    EXPECT_EQ(read_file(fakes_.s_list.filename()), live_list_file_);
  }

  RehearsalComposer rehearsal_{fakes_.context, {overlay_, fakes_.speech, fakes_.last_event, fakes_.clock, fakes_.lake}};
  std::string live_board_file_;
  std::string live_list_file_;
};

TEST_F(RehearsalBesideALiveEvent, LeavesTheLiveBoardsAndFilesAsTheyWereAndStillGoesOnAir) {
  const std::string console = rehearse("Test, Skier");
  expect_live_event_untouched();
  // The replay's own board: its skier first, without the live one.
  EXPECT_THAT(overlay_.calls(), Contains("MessageBoard/36: Leaderboard (W3):\n1. Test, Skier - 120.0"));
  EXPECT_THAT(overlay_.calls(), Contains("MessageOrder/36: RunningOrder (W3):\n1. Test, Skier"));
  EXPECT_THAT(fakes_.speech.spoken().back(), HasSubstr("which is 1st place"));
  EXPECT_THAT(console, HasSubstr("in memory only: a test replay keeps its own boards"));
  EXPECT_THAT(console, Not(HasSubstr("StartList saved")));

  // A live score meanwhile still reaches the live board, ranked among live skiers only.
  process(pass_of("Roe, Ann"));
  process(score_of("Roe, Ann", "2.00 @ 58 / 11.25"));
  EXPECT_EQ(fakes_.l_board.get_skier_position_string("Roe, Ann", "Slalom", "W3", 1), "2nd");
  EXPECT_EQ(fakes_.l_board.get_row_count("Slalom", "W3", 1), 2U);
}

TEST_F(RehearsalBesideALiveEvent, EachRunStartsOnEmptyBoards) {
  rehearse("First, Run");
  rehearsal_.begin_run();
  rehearse("Second, Run");
  EXPECT_THAT(overlay_.calls().end()[-3], "MessageBoard/36: Leaderboard (W3):\n1. Second, Run - 120.0");
  EXPECT_THAT(overlay_.calls().end()[-1], "MessageOrder/36: RunningOrder (W3):\n1. Second, Run");
  expect_live_event_untouched();
}

}  // namespace
}  // namespace tamsel::testing
