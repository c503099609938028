// Event IDs name the cache files; an ID that would put a file outside the
// working folder is refused and the stores work in memory only.
#include <gtest/gtest.h>

#include "core/render.h"
#include "core/text.h"
#include "results/leaderboard.h"
#include "results/start_list.h"
#include "results_fixture.h"

namespace tamsel {
namespace {


// A refused event ID and the reason the stores are expected to print for it.
struct UnsafeCase {
  const char* event_id;
  const char* reason;
};

class UnsafeEventId : public testing::ResultsTest, public ::testing::WithParamInterface<UnsafeCase> {
 protected:
  // The inner folder must exist before a store can use it; the member initialiser below has
  // already named it when SetUp runs.
  void SetUp() override { std::filesystem::create_directory(inner_.folder); }

  // The stores work in a folder inside the test's, so that "../x" would land in the test's folder.
  const ProgramContext inner_{in_folder("inner"), context_.context().logger, context_.context().console};
};

TEST_P(UnsafeEventId, IsRefusedAndNothingIsWrittenAnywhere) {
  const UnsafeCase& c = GetParam();
  // Built without an event ID, so the refusal is seen when set_event_id is called.
  Leaderboard board{inner_};
  const std::string board_console = console_of([&] {
    board.set_event_id(c.event_id);
    board.add_score("Doe, Jane", "W3", 1, 40.0, "Jump");
  });
  // Two lines: the refusal, printed when the ID is set, and then the add, which keeps the score in
  // memory only; both show the ID trimmed and quoted.
  EXPECT_EQ(board_console, "Leaderboard: event ID " + quoted_form(trim_white_space(c.event_id)) +
                               " cannot name a cache file (" + c.reason +
                               "); scores are kept in memory only\n"
                               "Recorded Doe, Jane in Jump, W3, round 1, with 40.0 points in memory only: the event ID " +
                               quoted_form(trim_white_space(c.event_id)) + " cannot name a cache file\n");
  // An empty file name is how a store with no cache file shows itself.
  EXPECT_EQ(board.filename(), "");
  EXPECT_EQ(board.get_row_count("Jump", "W3", 1), 1u);

  StartList list{inner_};
  const std::string list_console = console_of([&] {
    list.set_event_id(c.event_id);
    list.load_start_list({{"division", "W3"}, {"startlist_athletes", {{{"athleteName", "Doe, Jane"}}}}});
  });
  // The start list prints its refusal and then, since nothing can be loaded, that no saved list
  // exists for the trimmed ID.
  EXPECT_EQ(list_console, "StartList: event ID " + quoted_form(trim_white_space(c.event_id)) +
                              " cannot name a cache file (" + c.reason + "); start lists are kept in memory only\n" +
                              "No saved StartList for " + trim_white_space(c.event_id) + "\n");
  EXPECT_EQ(list.get_row_count("W3"), 1u);

  // The inner folder stays empty and the test's folder holds only that folder, so "../E1" wrote
  // nothing one level up either.
  EXPECT_TRUE(std::filesystem::is_empty(inner_.folder));
  EXPECT_EQ(files(), std::set<std::string>{"inner"});
}

// "/tmp/E1" is refused for its separator just as "sub/E1" is, and the backslash counts as a
// separator too.
INSTANTIATE_TEST_SUITE_P(Ids, UnsafeEventId, ::testing::Values(
    UnsafeCase{"../E1", "it holds \"..\""},
    UnsafeCase{"..", "it holds \"..\""},
    UnsafeCase{"sub/E1", "it holds a path separator"},
    UnsafeCase{"/tmp/E1", "it holds a path separator"},
    UnsafeCase{"sub\\E1", "it holds a path separator"},
    UnsafeCase{"C:E1", "it holds a drive or stream separator ':'"},
    UnsafeCase{"E1?", "file systems refuse the character ?"},
    UnsafeCase{"E<1>", "file systems refuse the character <"},
    UnsafeCase{"E1*", "file systems refuse the character *"},
    UnsafeCase{"E\"1", "file systems refuse the character \""},
    UnsafeCase{"E|1", "file systems refuse the character |"},
    UnsafeCase{"E\t1", "it holds a control character"},
    UnsafeCase{"E1\xff", "it is not UTF-8 text"}));

// IDs that must be taken as they are, apart from trimming.
class OrdinaryEventId : public testing::ResultsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OrdinaryEventId, KeepsItsExactFileNames) {
  Leaderboard board(context_, GetParam());
  board.add_score("Doe, Jane", "W3", 1, 40.0, "Jump");
  StartList list(context_, GetParam());
  list.load_start_list({{"division", "W3"}, {"startlist_athletes", Json::array()}});
  const std::string id = trim_white_space(GetParam());
  // File names use the trimmed ID: " Spring.Classic " gives
  // "Spring.Classic_leaderboardCache.json".
  EXPECT_EQ(files(), (std::set<std::string>{id + "_leaderboardCache.json", id + "_startListCache.json"}));
  // A fresh store for the same ID finds the score, so each of these names can be written and read
  // back.
  EXPECT_EQ(Leaderboard(context_, GetParam()).get_row_count("Jump", "W3", 1), 1u);
}

// "a.b" and "Spring.Classic" show that a single dot is allowed; only ".." is refused.
INSTANTIATE_TEST_SUITE_P(Ids, OrdinaryEventId, ::testing::Values(
    "E1", "2025S042", "25-Lake Placid Open", " Spring.Classic ", "Été_2025", "O'Neil Cup", "a.b", "#1 (Pro) & co"));

}  // namespace
}  // namespace tamsel
