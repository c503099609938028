/*
 * Tests ApplicationLogger, RelayLogger, log_timestamp and console_line. Each logger writes a line
 * with a "YYYYMMDD_HHMMSS: " stamp to a console stream, to its file in the given folder and to a
 * copy in the MIRROR_LOG_DIRECTORY subfolder. ApplicationLogger uses the mirror only if that
 * subfolder existed when the logger was built, and its mirror copy starts with "Pre:".
 * RelayLogger's console copy starts with "REL" and can be left out. The tests cover writes that
 * fail, callers on several threads, and long messages cut at MAX_LOGGED_MESSAGE_BYTES with a count
 * of the bytes left out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/application_logger.h"
#include "core/console.h"
#include "core/log_file.h"
#include "core/relay_logger.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

using testing::read_file;
using testing::TempFolder;

// A relative path, joined under each test's own temporary folder.
const std::filesystem::path kMirror{std::string(MIRROR_LOG_DIRECTORY)};

// std::getline drops the final newline, so "a\nb\n" gives two lines and no empty third one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stamp is 17 characters: eight date digits, an underscore, six time digits, a colon and a
// space. After it, the rest of the line must equal the message exactly.
MATCHER_P(IsLogLine, message, "") {
  static const std::regex stamp(R"(\d{8}_\d{6}: )");
  return std::regex_search(arg.substr(0, 17), stamp) && arg.substr(17) == message;
}

TEST(LogTimestamp, HasDateUnderscoreTimeAndNothingElse) {
  // regex_match needs the whole string to fit: a date starting with 20, hours 00 to 23, and
  // minutes and seconds 00 to 59.
  EXPECT_TRUE(std::regex_match(log_timestamp(), std::regex(R"(20\d{6}_([01]\d|2[0-3])[0-5]\d[0-5]\d)")));
}

// A folder of its own for the loggers under test, and the console they write to.
class LogFolder {
 protected:
  // Every file a test looks at is under the temporary folder, so tests cannot see each other's
  // logs.
  std::filesystem::path in_folder(const std::filesystem::path& name) const { return dir_.path() / name; }
  std::filesystem::path mirror() const { return in_folder(kMirror); }

  TempFolder dir_;
  // Stands in for the real console, so the tests can read back what was printed.
  std::ostringstream console_;
};

class ApplicationLog : public ::testing::Test, protected LogFolder {};

TEST_F(ApplicationLog, WritesConsoleAndFileWithoutMirrorWhenTheFolderIsAbsentAtStart) {
  ApplicationLogger logger(dir_.path(), console_);
  std::filesystem::create_directory(mirror());  // too late: settled at construction
  logger.log_message("Speaking: 'Jane Doe'");
  EXPECT_THAT(lines_of(console_.str()), ::testing::ElementsAre(IsLogLine("Speaking: 'Jane Doe'")));
  EXPECT_THAT(lines_of(read_file(in_folder(APPLICATION_LOG_FILE))), ::testing::ElementsAre(IsLogLine("Speaking: 'Jane Doe'")));
  EXPECT_FALSE(std::filesystem::exists(mirror() / APPLICATION_LOG_FILE));
}

TEST_F(ApplicationLog, MirrorGetsPrePrefixAndALineBreakStartsABareLine) {
  std::filesystem::create_directory(mirror());
  ApplicationLogger logger(dir_.path(), console_);
  logger.log_message("first\nsecond");
  // Only the first line carries a stamp and the mirror's "Pre:". The text after the line break is
  // written bare.
  EXPECT_THAT(lines_of(read_file(in_folder(APPLICATION_LOG_FILE))), ::testing::ElementsAre(IsLogLine("first"), "second"));
  EXPECT_THAT(lines_of(read_file(mirror() / APPLICATION_LOG_FILE)), ::testing::ElementsAre(IsLogLine("Pre:first"), "second"));
}

TEST_F(ApplicationLog, MirrorRemovedWhileRunningReportsEachLineAndKeepsTheMainFile) {
  std::filesystem::create_directory(mirror());
  ApplicationLogger logger(dir_.path(), console_);
  std::filesystem::remove_all(mirror());
  logger.log_message("one");
  logger.log_message("two");
  const auto console = lines_of(console_.str());
  // Each message gives its log line followed by a report of the failed mirror write, so two
  // messages make four console lines.
  ASSERT_EQ(console.size(), 4U);
  EXPECT_THAT(console[0], IsLogLine("one"));
  EXPECT_EQ(console[1].rfind("Tomcat log write failed: ", 0), 0U);
  EXPECT_THAT(console[2], IsLogLine("two"));
  EXPECT_EQ(console[3].rfind("Tomcat log write failed: ", 0), 0U);
  // The main file still holds both lines.
  EXPECT_EQ(lines_of(read_file(in_folder(APPLICATION_LOG_FILE))).size(), 2U);
}

TEST_F(ApplicationLog, ALineTheDefaultEncodingCannotHoldMissesTheFileOnlyAndTheCallerGoesOn) {
  std::filesystem::create_directory(mirror());
  ApplicationLogger logger(dir_.path(), console_);
  logger.log_message("bad \xff byte");
  logger.log_message("next");
  // The line with byte 0xff is missing from the main file, yet the mirror holds both lines. The
  // failure goes to the console, and the following message is logged.
  EXPECT_THAT(lines_of(read_file(in_folder(APPLICATION_LOG_FILE))), ::testing::ElementsAre(IsLogLine("next")));
  EXPECT_EQ(lines_of(read_file(mirror() / APPLICATION_LOG_FILE)).size(), 2U);
  EXPECT_NE(console_.str().find("Log write failed: "), std::string::npos);
}

TEST_F(ApplicationLog, ConcurrentCallersNeverSplitALine) {
  ApplicationLogger logger(dir_.path(), console_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 50; ++i) logger.log_message("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = lines_of(read_file(in_folder(APPLICATION_LOG_FILE)));
  // 4 threads times 50 messages. Any torn or merged line would change the count or fail the
  // whole-line match below.
  ASSERT_EQ(lines.size(), 200U);
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{8}_\d{6}: thread \d line \d+)"))) << line;
}

class RelayLog : public ::testing::Test, protected LogFolder {};

TEST_F(RelayLog, ConsoleCopyStartsWithRelAndCanBeLeftOut) {
  RelayLogger logger(dir_.path(), console_);
  logger.log_message("TCP relay server listening on \n127.0.0.1:6002");
  // false keeps this message off the console, but it still reaches the file.
  logger.log_message("quiet", false);
  EXPECT_THAT(lines_of(console_.str()), ::testing::ElementsAre(
      ::testing::StartsWith("REL"), "127.0.0.1:6002"));
  // substr(3) drops the "REL" prefix so the rest can be matched as a plain log line.
  EXPECT_THAT(lines_of(console_.str())[0].substr(3), IsLogLine("TCP relay server listening on "));
  EXPECT_THAT(lines_of(read_file(in_folder(RELAY_LOG_FILE))),
              ::testing::ElementsAre(IsLogLine("TCP relay server listening on "), "127.0.0.1:6002", IsLogLine("quiet")));
}

TEST_F(RelayLog, UnwritableFileIsReportedAndTheMirrorStillGetsTheLine) {
  std::filesystem::create_directory(mirror());
  // A folder at the file's path makes the append fail, which tests that a failed file write does
  // not stop the mirror copy.
  std::filesystem::create_directory(in_folder(RELAY_LOG_FILE));  // a folder in the file's place cannot be appended to
  RelayLogger logger(dir_.path(), console_);
  logger.log_message("FROM LEGACY: x");
  EXPECT_NE(console_.str().find("Relay log write failed: "), std::string::npos);
  EXPECT_THAT(lines_of(read_file(mirror() / RELAY_LOG_FILE)), ::testing::ElementsAre(IsLogLine("FROM LEGACY: x")));
}

// Long messages: every copy of a line (console, file, mirror) carries the same
// text, cut after MAX_LOGGED_MESSAGE_BYTES with a count of what was left out.
struct LongMessageCase {
  const char* name;
  std::string message;
  std::string logged;
};

const std::size_t kKept = MAX_LOGGED_MESSAGE_BYTES;

// One byte over keeps kKept bytes and reports 1 left out. In the last case, kKept - 1 'c' bytes
// are followed by two 2-byte "é", making kKept + 3 bytes in all. Byte kKept is the first half of
// the first "é", so both "é" are dropped: kKept - 1 bytes are kept and 4 are reported left out.
const LongMessageCase LONG_MESSAGE_CASES[] = {
    {"AtTheLimitKeptExactly", std::string(kKept, 'a'), std::string(kKept, 'a')},
    {"OneByteOverIsCut", std::string(kKept + 1, 'a'), std::string(kKept, 'a') + " ... [1 bytes left out]"},
    {"AMegabyteIsCut", std::string(std::size_t{1} << 20, 'b'),
     std::string(kKept, 'b') + " ... [" + std::to_string((std::size_t{1} << 20) - kKept) + " bytes left out]"},
    // The cut falls inside the last "é": the whole character goes.
    {"NeverSplitsACharacter", std::string(kKept - 1, 'c') + "\u00e9\u00e9",
     std::string(kKept - 1, 'c') + " ... [4 bytes left out]"},
};

class LongMessages : public ::testing::TestWithParam<LongMessageCase>, protected LogFolder {};

TEST_P(LongMessages, AreCutAlikeInTheApplicationLog) {
  std::filesystem::create_directory(mirror());
  ApplicationLogger logger(dir_.path(), console_);
  logger.log_message(GetParam().message);
  // The console copy has no "Pre:"; only the mirror copy carries it.
  EXPECT_THAT(lines_of(console_.str()), ::testing::ElementsAre(IsLogLine(GetParam().logged)));
  EXPECT_THAT(lines_of(read_file(mirror() / APPLICATION_LOG_FILE)),
              ::testing::ElementsAre(IsLogLine("Pre:" + GetParam().logged)));
}

TEST_P(LongMessages, AreCutAlikeInTheRelayLog) {
  std::filesystem::create_directory(mirror());
  RelayLogger logger(dir_.path(), console_);
  logger.log_message(GetParam().message);
  const auto console = lines_of(console_.str());
  // A single console line shows that the cut message does not spill onto a second line.
  ASSERT_EQ(console.size(), 1U);
  EXPECT_THAT(console[0].substr(3), IsLogLine(GetParam().logged));
  EXPECT_THAT(lines_of(read_file(in_folder(RELAY_LOG_FILE))), ::testing::ElementsAre(IsLogLine(GetParam().logged)));
  EXPECT_THAT(lines_of(read_file(mirror() / RELAY_LOG_FILE)), ::testing::ElementsAre(IsLogLine(GetParam().logged)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongMessages, ::testing::ValuesIn(LONG_MESSAGE_CASES),
                         testing::CaseName());

// Console lines that bypass the loggers (a board, a value named in a line)
// are bounded like the log lines; a log line, already cut, passes whole.
TEST(ConsoleLines, AreCutLikeLogMessagesBeyondTheLengthOfALogLine) {
  // The longest log line: a cut message with its timestamp, prefix and count.
  const std::string longest_whole(MAX_LOGGED_MESSAGE_BYTES + 256, 'w');
  const std::string megabyte(std::size_t{1} << 20, 'm');
  std::ostringstream console;
  // kKept + 256 bytes must pass whole, so console_line cuts only above that length.
  console_line(longest_whole, console);
  // A megabyte is cut like a log message: kKept bytes, then the count of the rest.
  console_line(megabyte, console);
  EXPECT_THAT(lines_of(console.str()),
              ::testing::ElementsAre(longest_whole, std::string(kKept, 'm') + " ... [" +
                                                        std::to_string(megabyte.size() - kKept) + " bytes left out]"));
}

}  // namespace
}  // namespace tamsel
