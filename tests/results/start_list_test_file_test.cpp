// StartList::load_start_lists: applying the start lists of a test file.
#include <gtest/gtest.h>

#include <stdexcept>

#include "results/start_list.h"
#include "results_fixture.h"

namespace tamsel {
namespace {

using testing::write_file;

constexpr const char* kM3 =
    "{'event': 'EXCHANGE', 'zel_message': 'start_list', 'zel_payload': {'division': 'M3', 'startlist_athletes': "
    "[{'athleteName': 'Doe, John'}, {'athleteName': 'Roe, Jim'}]}}";
constexpr const char* kW2 =
    "{'zel_message': 'start_list', 'zel_payload': {'division': 'W2', 'startlist_athletes': [{'athleteName': "
    "'Müller, Zoë'}]}}";
constexpr const char* kPass = "{'zel_message': 'pass_data', 'zel_payload': {'athleteName': 'Doe, John'}}";

class LoadStartLists : public testing::ResultsTest {
 protected:
  std::string load(const std::string& content) {
    write_file(in_folder("messages.txt"), content);
    return console_of([&] { list_.load_start_lists("messages.txt"); });
  }

  StartList list_{context_};
};

TEST_F(LoadStartLists, AppliesStartListLinesAndReportsBadOnes) {
  const std::string console = load(std::string(kM3) + "\n" + kPass + "\n{'zel_message': 'start_list'\n" + kW2 + "\n");
  EXPECT_EQ(console,
            "START LIST 1: M3\n"
            "START LIST ERROR: ',' or '}' expected at column 29\n"
            "START LIST 2: W2\n"
            "Loaded 2 start lists\n");
  EXPECT_EQ(list_.get_all_divisions(), (std::vector<std::string>{"M3", "W2"}));
  EXPECT_EQ(list_.get_start_list_string("M3"), "1. Doe, John\r\n2. Roe, Jim");
  EXPECT_EQ(list_.get_start_list_string("W2"), "1. Müller, Zoë");
}

struct LineCase {
  const char* line;
  const char* console;  // what load_start_lists prints for a file of this one line
};

class OneLine : public LoadStartLists, public ::testing::WithParamInterface<LineCase> {};

TEST_P(OneLine, PrintsWhatTheLineGives) { EXPECT_EQ(load(GetParam().line), GetParam().console); }

INSTANTIATE_TEST_SUITE_P(Lines, OneLine, ::testing::Values(
    LineCase{"", "Loaded 0 start lists\n"},
    LineCase{"  \t ", "Loaded 0 start lists\n"},
    LineCase{"{'zel_message': 'boatpath_data', 'zel_payload': 5}", "Loaded 0 start lists\n"},
    LineCase{"{'zel_payload': {'division': 'M3'}}", "Loaded 0 start lists\n"},
    // A start list without a division is counted although it changes nothing.
    LineCase{"{'zel_message': 'start_list', 'zel_payload': {}}", "START LIST 1: \nLoaded 1 start lists\n"},
    LineCase{"{'zel_message': 'start_list'}", "START LIST 1: \nLoaded 1 start lists\n"},
    LineCase{"{'zel_message': 'start_list', 'zel_payload': [1]}",
             "START LIST ERROR: the line's zel_payload is not a mapping\nLoaded 0 start lists\n"},
    LineCase{"['start_list']", "START LIST ERROR: the line does not hold a mapping\nLoaded 0 start lists\n"},
    LineCase{"{'zel_message': 'start_list', 'zel_payload': {'division': true}}",
             "START LIST ERROR: unknown word 'true' at column 59\nLoaded 0 start lists\n"},
    LineCase{"\xEF\xBB\xBF{'zel_message': 'start_list'}",
             "START LIST ERROR: unexpected character at column 1\nLoaded 0 start lists\n"}));

TEST_F(LoadStartLists, EveryKindOfLineEndSeparatesLines) {
  const std::string console = load(std::string(kM3) + "\r\n" + kPass + "\r" + kW2);
  EXPECT_EQ(console, "START LIST 1: M3\nSTART LIST 2: W2\nLoaded 2 start lists\n");
}

TEST_F(LoadStartLists, MissingFileFailsToTheCallerWithoutALine) {
  EXPECT_EQ(console_of([&] { EXPECT_THROW(list_.load_start_lists("no-such-file.txt"), std::runtime_error); }), "");
  EXPECT_TRUE(list_.get_all_divisions().empty());
}

TEST_F(LoadStartLists, TextThatIsNotUtf8FailsAndKeepsWhatWasApplied) {
  write_file(in_folder("messages.txt"), std::string(kM3) + "\n{'a': '\xC3('}\n" + kW2 + "\n");
  EXPECT_EQ(console_of([&] { EXPECT_THROW(list_.load_start_lists("messages.txt"), std::runtime_error); }),
            "START LIST 1: M3\n");
  EXPECT_EQ(list_.get_all_divisions(), std::vector<std::string>{"M3"});
}

TEST_F(LoadStartLists, ShippedSampleHoldsThreeDivisions) {
  const std::string console =
      console_of([&] { list_.load_start_lists(testing::source_dir() / "data" / "start_list_test_messages.txt"); });
  EXPECT_NE(console.find("Loaded 3 start lists\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
  ASSERT_EQ(list_.get_all_divisions().size(), 3u);
  for (const std::string& division : list_.get_all_divisions()) EXPECT_GE(list_.get_row_count(division), 4u);
  EXPECT_TRUE(files().empty());  // a store without event ID caches nothing
}

}  // namespace
}  // namespace tamsel
