// The stand-alone relay program: localhost port 6000, ended by SIGINT or
// SIGTERM with status 0, by a failure with status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "relay_harness.h"
#include "support/child_program.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;

// The fixed port the program listens on when started with no arguments.
constexpr unsigned short STAND_ALONE_PORT = 6000;

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheProgramWithStatusZero) {
  TempWorkDir dir;
  ChildProgram program(ZEL_RELAY_PROGRAM, {}, "console.txt");
  ASSERT_TRUE(program.spawned());
  // The relay's listening entry has a line break between the text and the address; waiting for it
  // keeps the client from connecting before the bind.
  ASSERT_TRUE(eventually([] { return logged("TCP relay server listening on \nlocalhost:6000"); }));
  {
    LegacyClient client(STAND_ALONE_PORT);
    ASSERT_TRUE(client.send("A-pass_data: {}\n"));
    ASSERT_TRUE(eventually([] { return logged("FROM LEGACY: A-pass_data: {}"); }));
    // The signal comes while the client is still connected, so shutdown has to close an open
    // connection.
    program.send_signal(GetParam());
    EXPECT_TRUE(client.closed_by_relay());
  }
  // The status is read only after the block above has closed the client.
  EXPECT_EQ(program.exit_status_within(), 0);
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
  ChildProgram program(ZEL_RELAY_PROGRAM, {}, "console.txt");
  ASSERT_TRUE(program.spawned());
  EXPECT_EQ(program.exit_status_within(), 1);
  // Even a failed start logs the stop entry, between the start failure and the fatal error.
  EXPECT_THAT(relay_log_entries(), ::testing::ElementsAre(StartsWith("Unable to start TCP relay server: "),
                                                          "TCP relay server stopped",
                                                          StartsWith("Fatal relay error: ")));
}

}  // namespace
}  // namespace tamsel::testing
