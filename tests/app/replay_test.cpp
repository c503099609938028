/*
 * Checks the replay of a recorded message file through a Replay whose scheduler does not wait. The
 * scheduler records each delay in milliseconds and queues the step, so a test first sees what
 * run_simulation sends at once and then drains the queued steps with fire_all. Start lists go out
 * while the file loads, the first collected message goes out within the call, and each later
 * message comes from a queued step. Statuses, the console and the application log show progress
 * and failures. Parameterized suites cover how the count and delay texts are read and which files
 * fail the load.
 */
#include "app/replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/log_file.h"
#include "core/render.h"
#include "core/text.h"
#include "support/test_context.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string start_list_line(const std::string& division) {
  return "{'zel_message': 'start_list', 'zel_payload': {'division': '" + division +
         "', 'startlist_athletes': [{'athleteName': 'Doe, Jane'}]}}";
}

std::string pass_line(int number) {
  return "{'event': 'EXCHANGE', 'target': 'KolbreckANN', 'zel_message': 'pass_data', 'zel_payload': "
         "{'athleteName': 'Skier " + std::to_string(number) + "', 'passNumber': 1, 'speed': '55'}}";
}

// Three start lists and 30 other messages; the third start list stands after the 25th message.
std::string morning_file() {
  // The W3 line ends with LF and the M2 line with CRLF. An empty line and a whitespace-only line
  // follow, and the tests expect them to add no message.
  std::string file = start_list_line("W3") + "\n" + start_list_line("M2") + "\r\n\n   \n";
  for (int i = 1; i <= 30; ++i) {
    file += pass_line(i) + "\n";
    // The OM line ends with a lone CR. The counts below (30 messages, three start lists) hold only
    // if that CR also ends a line.
    if (i == 25) file += start_list_line("OM") + "\r";
  }
  return file;
}

class ReplayTest : public ::testing::Test {
 protected:
  // The send callback checks that every replayed message is tagged SIMULATOR. The scheduler
  // callback never runs a step itself: it records the delay and queues the step for fire_all.
  ReplayTest()
      : replay_(context_, [this](const Json& message, const std::string& source) {
                  EXPECT_EQ(source, "SIMULATOR");
                  sent_.push_back(message);
                },
                [this](const std::string& text) { statuses_.push_back(text); },
                [this](long long ms, std::function<void()> callback) {
                  delays_.push_back(ms);
                  pending_.push_back(std::move(callback));
                }) {
    write("test.txt", morning_file());
  }

  // The default file name has spaces on both sides, so every run that uses it also needs the name
  // to be trimmed.
  std::string run(const std::string& count, const std::string& delay, const std::string& file = " test.txt ") {
    return context_.console_of([&] { replay_.run_simulation(file, count, delay); });
  }

  void write(std::string_view name, const std::string& content) { testing::write_file(context_.file(name), content); }

  // Runs queued steps in the order they were scheduled, including steps that a running step
  // queues, until none remain.
  void fire_all() {
    while (!pending_.empty()) {
      auto callback = std::move(pending_.front());
      pending_.pop_front();
      callback();
    }
  }

  std::vector<std::string> kinds_sent() const {
    std::vector<std::string> kinds;
    for (const Json& message : sent_) kinds.push_back(message["zel_message"]);
    return kinds;
  }

  // Declared before replay_, so the context and the vectors its callbacks fill are built before
  // the replay and outlive it.
  testing::TestContext context_;
  std::vector<Json> sent_;
  std::vector<std::string> statuses_;
  std::vector<long long> delays_;
  std::deque<std::function<void()>> pending_;
  Replay replay_;
};

TEST_F(ReplayTest, StartListsAtLoadThenTwentyMessagesSevenSecondsApart) {
  const std::string console = run("20", "7");
  EXPECT_THAT(console, HasSubstr("Simulation delay = 7.0 seconds\n"));
  EXPECT_THAT(console, HasSubstr("SIM START LIST: W3\nSIM START LIST: M2\nSIM START LIST: OM\n"
                                 "Loaded 20 delayed messages\nSIM 1: pass_data - Skier 1 - next in 7.0 sec\n"));
  // All three start lists, the one after the 25th message too, before the first delayed message.
  EXPECT_THAT(kinds_sent(), ElementsAre("start_list", "start_list", "start_list", "pass_data"));
  // Only the first message has a status so far; the other 19 wait in pending_.
  EXPECT_EQ(statuses_, std::vector<std::string>{"Simulation 1/20"});

  fire_all();
  // Trace: 3 start lists plus 20 messages gives 23 sends. Each of the 20 delays is 7 s, or 7000
  // ms. The 21 statuses are the 20 progress lines plus the completion line.
  EXPECT_EQ(sent_.size(), 23U);
  EXPECT_EQ(sent_.back()["zel_payload"]["athleteName"], "Skier 20");
  EXPECT_EQ(delays_, std::vector<long long>(20, 7000));
  EXPECT_EQ(statuses_.size(), 21U);
  EXPECT_EQ(statuses_[19], "Simulation 20/20");
  EXPECT_EQ(statuses_[20], "Simulation complete - 20 messages");
}

struct LimitCase {
  const char* count;
  std::size_t collected;
};

class ReplayLimit : public ReplayTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ReplayLimit, CollectsUpToTheLimitAndAlwaysAppliesStartLists) {
  // A delay of 0 still goes through the scheduler, so nothing past the first message is sent until
  // fire_all.
  const std::string console = run(GetParam().count, "0");
  EXPECT_THAT(console, HasSubstr("Loaded " + std::to_string(GetParam().collected) + " delayed messages"));
  EXPECT_EQ(replay_.sim_messages().size(), GetParam().collected);
  fire_all();
  EXPECT_EQ(sent_.size(), GetParam().collected + 3);
  EXPECT_EQ(statuses_.back(), "Simulation complete - " + std::to_string(GetParam().collected) + " messages");
}

// The count text is trimmed. Empty means every message in the file (30), zero or a negative count
// collects none, and a leading plus sign is accepted. Even with none collected, the three start
// lists are sent and completion is reported.
INSTANTIATE_TEST_SUITE_P(Entries, ReplayLimit, ::testing::Values(
    LimitCase{"", 30}, LimitCase{" 5 ", 5}, LimitCase{"0", 0}, LimitCase{"-3", 0}, LimitCase{"+2", 2}));

struct DelayCase {
  const char* delay;
  long long milliseconds;
};

class ReplayDelay : public ReplayTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(ReplayDelay, TruncatesTheMillisecondsTowardZero) {
  // With a count of 2 the first message goes out in the call and exactly one delay is scheduled.
  run("2", GetParam().delay);
  ASSERT_EQ(delays_.size(), 1U);
  EXPECT_EQ(delays_[0], GetParam().milliseconds);
}

// The delay is seconds times 1000, truncated. 2.0009 s gives 2000.9 ms and so 2000; 0.0005 s gives
// 0.5 ms and so 0. Exponent notation such as 1e-3 reads as 1 ms.
INSTANTIATE_TEST_SUITE_P(Entries, ReplayDelay, ::testing::Values(
    DelayCase{"7", 7000}, DelayCase{"0.5", 500}, DelayCase{" 0 ", 0}, DelayCase{"2.0009", 2000},
    DelayCase{"0.0005", 0}, DelayCase{"1e-3", 1}));

struct FailureCase {
  const char* name;
  const char* count;
  const char* delay;
  const char* file;
  std::size_t sent;  // start lists applied before the failure
};

class ReplayFailure : public ReplayTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplayFailure, ReportsInStatusAndLogAndSendsNoDelayedMessage) {
  // bad.txt sends the start list of its first line, then fails on a later line that uses the JSON
  // literal true. So one start list reaches sent_ before the failure.
  write("bad.txt", start_list_line("W3") + "\n" + pass_line(1) + "\n" +
                                     R"({"zel_message": "pass_data", "ok": true})" + "\n");
  write("payload.txt", "{'zel_message': 'start_list', 'zel_payload': 'W3'}\n");
  write("latin1.txt", start_list_line("W3") + "\n{'x': '\xe9'}\n");
  write("list.txt", "[1, 2]\n");
  // The x run alone is MAX_FEED_LINE_BYTES long, so with its braces and key the line exceeds that
  // limit. The start list before it has already gone out.
  write("giant.txt", start_list_line("W3") + "\n{'x': '" + std::string(MAX_FEED_LINE_BYTES, 'x') + "'}\n");
  run(GetParam().count, GetParam().delay, GetParam().file);
  ASSERT_EQ(statuses_.size(), 1U);
  EXPECT_THAT(statuses_[0], StartsWith("Simulation error: "));
  // The error status must also appear in the application log, following a colon and a space.
  EXPECT_THAT(testing::read_file(context_.file(APPLICATION_LOG_FILE)), HasSubstr(": " + statuses_[0]));
  EXPECT_EQ(sent_.size(), GetParam().sent);
  EXPECT_TRUE(pending_.empty());
}

// A count that is not a whole number fails the load, and so does an empty delay, even though an
// empty count means all. The sent field counts the start lists read before the failing line.
INSTANTIATE_TEST_SUITE_P(Loads, ReplayFailure, ::testing::Values(
    FailureCase{"CountNotWhole", "2.5", "7", "test.txt", 0},
    FailureCase{"CountAWord", "ten", "7", "test.txt", 0},
    FailureCase{"DelayEmpty", "20", "", "test.txt", 0},
    FailureCase{"DelayNegative", "20", "-1", "test.txt", 0},
    FailureCase{"DelayNotFinite", "20", "inf", "test.txt", 0},
    FailureCase{"MissingFile", "20", "7", "missing.txt", 0},
    FailureCase{"JsonTrueLine", "20", "7", "bad.txt", 1},
    FailureCase{"StartListPayloadNotAMapping", "20", "7", "payload.txt", 0},
    FailureCase{"NotUtf8", "20", "7", "latin1.txt", 1},
    FailureCase{"NotAMapping", "20", "7", "list.txt", 0},
    FailureCase{"LineLongerThanAFeedLine", "20", "7", "giant.txt", 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ReplayTest, FirstMessageWithAPayloadThatIsNoMappingFailsTheRun) {
  write("odd.txt", "{'zel_message': 'pass_data', 'zel_payload': [1]}\n");
  // The first collected message is sent inside run_simulation, so its failure ends the run there,
  // with an error status and nothing queued.
  run("", "1", "odd.txt");
  EXPECT_THAT(statuses_.back(), StartsWith("Simulation error: "));
  EXPECT_TRUE(pending_.empty());
}

TEST_F(ReplayTest, ALaterFailingStepEndsTheReplayAndKeepsItsStatus) {
  // The last line has no trailing newline yet still counts, as the 2/3 status shows. Step 2 fails
  // on the payload 5, so step 3 is never sent.
  write("odd.txt", pass_line(1) + "\n{'zel_message': 'pass_data', 'zel_payload': 5}\n" + pass_line(3));
  run("", "1", "odd.txt");
  ::testing::internal::CaptureStderr();
  fire_all();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("zel_payload"));
  // The failing step leaves the status at its own progress line rather than an error status, and
  // reports on stderr instead.
  EXPECT_EQ(statuses_.back(), "Simulation 2/3");
  EXPECT_EQ(sent_.size(), 1U);
}

// The failure names the payload it met; a huge one costs the console one cut line.
TEST_F(ReplayTest, ALaterStepFailingOnAHugeValueWritesOneCutConsoleLine) {
  // The payload is 900 KiB. The stderr line must keep its start, end in a count of left-out bytes,
  // stay one line and fit within MAX_LOGGED_MESSAGE_BYTES plus 256.
  const std::string huge(std::size_t{900} << 10, 'h');
  write("huge.txt", pass_line(1) + "\n{'zel_message': 'pass_data', 'zel_payload': '" + huge + "'}\n");
  run("", "1", "huge.txt");
  ::testing::internal::CaptureStderr();
  fire_all();
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(console, StartsWith("Simulation step 2 failed: zel_payload is not a mapping: 'hhh"));
  EXPECT_THAT(console, ::testing::EndsWith(" bytes left out]\n"));
  EXPECT_LE(console.size(), MAX_LOGGED_MESSAGE_BYTES + 256);
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1);
  EXPECT_EQ(statuses_.back(), "Simulation 2/2");
}

TEST_F(ReplayTest, RunTestTwiceCancelsTheEarlierReplaysPendingStep) {
  // Both runs queue a step. Draining runs the first run's step first, and it must send nothing: 3
  // + 1 from the first run and 3 + 2 from the second gives 9.
  run("3", "7");
  run("2", "7");
  fire_all();
  // Six start lists, one message of the first run, two of the second.
  EXPECT_EQ(sent_.size(), 9U);
  EXPECT_EQ(statuses_.back(), "Simulation complete - 2 messages");
}

// The console marks the replay's texts as a test's from its first message
// until it completes or fails.
TEST_F(ReplayTest, TellsWhileItRuns) {
  std::vector<bool> running;
  replay_.on_running([&running](bool now) { running.push_back(now); });
  run("2", "1");
  EXPECT_THAT(running, ElementsAre(true));
  fire_all();
  EXPECT_THAT(running, ElementsAre(true, false));
  // A run whose file cannot be read never starts, so it reports no change.
  run("2", "1", "missing.txt");
  EXPECT_THAT(running, ElementsAre(true, false));
  run("2", "1");
  // The previous run's step is still queued, so that replay was still running when this start
  // failed on the count text; the failure reports false.
  run("x", "1");  // a failed start ends the replay still sending
  EXPECT_THAT(running, ElementsAre(true, false, true, false));
}

}  // namespace
}  // namespace tamsel
