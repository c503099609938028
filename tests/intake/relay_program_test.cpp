// The stand-alone relay program: localhost port 6000, ended by SIGINT or
// SIGTERM with status 0, by a failure with status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "relay_harness.h"

extern char** environ;

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;

constexpr unsigned short STAND_ALONE_PORT = 6000;

// zel_relay started in the working directory, its console in "console.txt".
class RelayProgram {
 public:
  RelayProgram() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char program[] = ZEL_RELAY_PROGRAM;
    char* argv[] = {program, nullptr};
    spawned_ = posix_spawn(&pid_, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~RelayProgram() {
    if (spawned_ && !exit_status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool spawned() const { return spawned_; }
  void send_signal(int signal_number) { kill(pid_, signal_number); }

  // The exit status, once the program has ended within five seconds.
  std::optional<int> exit_status() {
    eventually([this] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exit_status_.has_value();
    });
    return exit_status_;
  }

 private:
  pid_t pid_ = 0;
  bool spawned_ = false;
  std::optional<int> exit_status_;
};

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheProgramWithStatusZero) {
  TempWorkDir dir;
  RelayProgram program;
  ASSERT_TRUE(program.spawned());
  ASSERT_TRUE(eventually([] { return logged("TCP relay server listening on \nlocalhost:6000"); }));
  {
    LegacyClient client(STAND_ALONE_PORT);
    ASSERT_TRUE(client.send("A-pass_data: {}\n"));
    ASSERT_TRUE(eventually([] { return logged("FROM LEGACY: A-pass_data: {}"); }));
    program.send_signal(GetParam());
    EXPECT_TRUE(client.closed_by_relay());
  }
  EXPECT_EQ(program.exit_status(), 0);
  const auto entries = relay_log_entries();
  EXPECT_THAT(entries, Contains("Shutting down TCP relay server..."));
  EXPECT_THAT(entries, Contains("TCP relay server stopped"));
  EXPECT_THAT(read_file("console.txt"), ::testing::HasSubstr("REL"));
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, StopSignal, ::testing::Values(SIGINT, SIGTERM));

TEST(RelayProgramFailure, PortTakenEndsWithStatusOne) {
  TempWorkDir dir;
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), STAND_ALONE_PORT});
  RelayProgram program;
  ASSERT_TRUE(program.spawned());
  EXPECT_EQ(program.exit_status(), 1);
  EXPECT_THAT(relay_log_entries(), ::testing::ElementsAre(StartsWith("Unable to start TCP relay server: "),
                                                          "TCP relay server stopped",
                                                          StartsWith("Fatal relay error: ")));
}

}  // namespace
}  // namespace tamsel::testing
