// Temporary files that a writer killed mid-save left beside a cache file are
// removed when a store next opens that file; a live writer's and every other
// file stay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "results/leaderboard.h"
#include "results/start_list.h"
#include "results_fixture.h"

namespace tamsel {
namespace {

using ::testing::HasSubstr;

// The ID of a process that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class CacheTemporaries : public testing::ResultsTest {
 protected:
  void leave(const std::string& name) { testing::write_file(in_folder(name), "{\n    \"Slal"); }

  const std::string dead_ = std::to_string(ended_process());
  // The process that runs this test's program is alive for the whole test.
  const std::string live_ = std::to_string(getppid());
  const std::string board_ = "E1_leaderboardCache.json";
  const std::string list_ = "E1_startListCache.json";
};

TEST_F(CacheTemporaries, OnlyThoseOfEndedWritersBesideTheStoresFileGo) {
  const std::set<std::string> kept = {
      board_ + ".tmp-" + live_ + "-0",                       // its writer still runs
      board_ + ".tmp-" + std::to_string(getpid()) + "-3",    // this process's own
      board_ + ".tmp-" + dead_,                              // not the temporary form
      board_ + ".tmp-" + dead_ + "-1x",                      //
      board_ + ".unreadable",                                //
      "E2_leaderboardCache.json.tmp-" + dead_ + "-0",        // another event's file
      list_ + ".tmp-" + dead_ + "-0",                        // another store's file, until it opens
  };
  for (const std::string& name : kept) leave(name);
  leave(board_ + ".tmp-" + dead_ + "-0");
  leave(board_ + ".tmp-" + dead_ + "-17");

  const std::string console = console_of([this] { Leaderboard board(context_, "E1"); });
  EXPECT_THAT(console, HasSubstr("Removed " + board_ + ".tmp-" + dead_ + "-0, left unfinished by process " + dead_ +
                                 " that no longer runs\n"));
  EXPECT_THAT(console, HasSubstr("Removed " + board_ + ".tmp-" + dead_ + "-17, left unfinished by process " +
                                 dead_ + " that no longer runs\n"));
  EXPECT_EQ(files(), kept);

  const std::string list_console = console_of([this] { StartList list(context_, "E1"); });
  EXPECT_THAT(list_console, HasSubstr("Removed " + list_ + ".tmp-" + dead_ + "-0"));
  EXPECT_EQ(files().count(list_ + ".tmp-" + dead_ + "-0"), 0U);
  EXPECT_EQ(files().size(), kept.size() - 1);
}

}  // namespace
}  // namespace tamsel
