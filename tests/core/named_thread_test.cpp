// Threads started through the named-thread helper: the name is set before
// the body runs, and whatever the body lets out ends its own thread with one
// log line instead of the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/named_thread.h"
#include "core/platform_thread_name.h"
#include "support/case_name.h"

namespace tamsel {
namespace {

using ::testing::ElementsAreArray;

// body runs on the started thread. logged lists, in order, every line the failure log must
// receive.
struct ThreadTopCase {
  const char* name;
  std::function<void()> body;
  std::vector<std::string> logged;
};

class NamedThreadTop : public ::testing::TestWithParam<ThreadTopCase> {};

TEST_P(NamedThreadTop, RunsTheBodyUnderItsNameAndLogsWhatItLetsOut) {
  std::string name_seen;
  std::vector<std::string> logged;
  // The vector is read only after join, so every push from the thread is done before the checks.
  const ThreadFailureLog log = [&logged](const std::string& line) { logged.push_back(line); };
  // The body records the name first, so the name must already be set when the body starts.
  std::thread thread = start_named_thread("OBSWriter", log, [&] {
    name_seen = current_thread_name();
    GetParam().body();
  });
  thread.join();
  EXPECT_EQ(name_seen, "OBSWriter");
  EXPECT_THAT(logged, ElementsAreArray(GetParam().logged));
}

// A standard exception adds its what() text after a colon. Anything else thrown gives only the
// fixed sentence.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NamedThreadTop,
    ::testing::Values(ThreadTopCase{"Returns", [] {}, {}},
                      ThreadTopCase{"ThrowsAStandardFailure",
                                    [] { throw std::runtime_error("the disk is full"); },
                                    {"The thread OBSWriter ended on a failure nothing else caught: the disk is full"}},
                      ThreadTopCase{"ThrowsSomethingElse",
                                    [] { throw 42; },
                                    {"The thread OBSWriter ended on a failure nothing else caught"}}),
    testing::CaseName());

// The failure log itself throws here. The test passes if join returns with the process still
// running, and asked shows the log was called.
TEST(NamedThread, ALogThatFailsTooStillEndsOnlyItsThread) {
  bool asked = false;
  const ThreadFailureLog failing_log = [&asked](const std::string&) {
    asked = true;
    throw std::runtime_error("the log is gone too");
  };
  std::thread thread = start_named_thread("TTSWorker", failing_log, [] { throw std::runtime_error("first"); });
  thread.join();
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace tamsel
