// A process that records scores is killed at random moments: every kill must
// leave a complete cache file that holds each score whose add had returned.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "results/leaderboard.h"
#include "results_fixture.h"

namespace tamsel {
namespace {

constexpr int kKills = 200;
constexpr int kSkiers = 100;
constexpr const char* kFile = "crash_leaderboardCache.json";

std::string skier(int i) { return "Skier " + std::to_string(i % kSkiers); }

// The child: records score i for skier i mod 100, i = first, first + 1, ...,
// and reports each i on `acknowledgements` once its add has returned.
[[noreturn]] void record_until_killed(const ProgramContext& test_context, int first, int acknowledgements) {
  std::ofstream null_output("/dev/null");
  const ProgramContext context{test_context.folder, test_context.logger, null_output};
  Leaderboard board(context, "crash");
  for (int i = first;; ++i) {
    board.add_score(skier(i), "M3", 1, i, "Slalom");
    if (write(acknowledgements, &i, sizeof i) != sizeof i) _exit(1);
  }
}

class CacheCrash : public testing::ResultsTest {};

TEST_F(CacheCrash, EveryKillLeavesACompleteFileWithEveryAcknowledgedScore) {
  std::mt19937 random(20250614);
  std::uniform_int_distribution<int> waited_adds(0, 2);
  std::uniform_int_distribution<int> delay_us(0, 8000);
  std::map<std::string, int> acknowledged;  // skier -> last score whose add returned
  int next = 0;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      record_until_killed(context_, next, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    // Let the child finish a few adds, then kill it at a random moment of the next ones.
    const auto acknowledge = [&](int i) {
      acknowledged[skier(i)] = i;
      next = i + 1;
    };
    int i = 0;
    const int wait_for = waited_adds(random);
    for (int waited = 0; waited < wait_for && read(pipe_ends[0], &i, sizeof i) == sizeof i; ++waited) acknowledge(i);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself at kill " << kill_number;

    while (read(pipe_ends[0], &i, sizeof i) == sizeof i) acknowledge(i);
    close(pipe_ends[0]);

    if (acknowledged.empty()) continue;
    const Json content = Json::parse(testing::read_file(in_folder(kFile)));  // a truncated file throws here
    const Json& board = content.at("Slalom").at("1").at("M3");
    for (const auto& [name, score] : acknowledged) {
      // The file may also hold a later score whose acknowledgement the kill cut off.
      ASSERT_TRUE(board.contains(name)) << name << " lost at kill " << kill_number;
      ASSERT_GE(board.at(name).get<double>(), score) << name << " lost at kill " << kill_number;
    }
  }
  EXPECT_FALSE(acknowledged.empty());
  // Reopening the store clears what the killed writers left half-written
  // beside the file, one console line each.
  const std::string console = console_of([this] { Leaderboard reloaded(context_, "crash"); });
  EXPECT_TRUE(console.ends_with("Leaderboard loaded: " + std::string(kFile) + "\n")) << console;
  EXPECT_EQ(files(), std::set<std::string>{kFile});
}

}  // namespace
}  // namespace tamsel
