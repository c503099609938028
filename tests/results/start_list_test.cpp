/*
 * Tests StartList, which keeps a running order of names per division for one event id and mirrors
 * it to that id's startListCache file. load_start_list takes a payload's "division" and
 * "startlist_athletes", replaces that division's list, and writes the file. set_event_id reloads
 * from the new id's file and prints what it found. Tests cover nameless entries, payloads without
 * a usable division, an empty id, non-ASCII names, and damaged files, which are set aside as
 * .unreadable.
 */
#include "results/start_list.h"

#include <gtest/gtest.h>

#include "results_fixture.h"

namespace tamsel {
namespace {

using testing::read_file;
using testing::write_file;

// Leaves out the division or athletes key when given null, so tests can send payloads missing
// either.
Json payload(const Json& division, const Json& athletes) {
  Json out = Json::object();
  if (!division.is_null()) out["division"] = division;
  out["eventName"] = "Slalom";  // other keys are ignored
  if (!athletes.is_null()) out["startlist_athletes"] = athletes;
  return out;
}

// Every entry gets the same athleteId; only athleteName shows in any result.
Json athletes(std::initializer_list<const char*> names) {
  Json list = Json::array();
  for (const char* name : names) list.push_back({{"athleteName", name}, {"athleteId", 17}});
  return list;
}

class StartListTest : public testing::ResultsTest {
 protected:
  StartList list_{context_, "E1"};
};

// Lines are numbered from 1 and joined by CR LF, with no line end after the last name.
TEST_F(StartListTest, RunningOrderTextJoinsNumberedNamesWithCrLf) {
  const std::string console = console_of([&] { list_.load_start_list(payload("M3", athletes({"A", "B", "C"}))); });
  EXPECT_EQ(console, "StartList saved: E1_startListCache.json\n");
  EXPECT_EQ(list_.get_start_list_string("M3"), "1. A\r\n2. B\r\n3. C");
  EXPECT_EQ(list_.get_start_list("M3"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(list_.get_row_count("M3"), 3u);
}

// The later M3 list replaces the whole earlier one, and M3 stays ahead of W2 in the division
// order. The file is compared as parsed JSON, so its layout is not checked here.
TEST_F(StartListTest, LaterListReplacesTheDivisionWholeInItsPlace) {
  list_.load_start_list(payload("M3", athletes({"A", "B"})));
  list_.load_start_list(payload("W2", athletes({"C"})));
  list_.load_start_list(payload("M3", athletes({"D", "D"})));  // a name twice gives two rows
  EXPECT_EQ(list_.get_all_divisions(), (std::vector<std::string>{"M3", "W2"}));
  EXPECT_EQ(list_.get_start_list_string("M3"), "1. D\r\n2. D");
  EXPECT_EQ(Json::parse(read_file(in_folder("E1_startListCache.json"))), Json::parse(R"({"M3": ["D", "D"], "W2": ["C"]})"));
}

// Entries that lack a name, have an empty or null one, or are not objects are dropped, and
// numbering continues with no gap.
TEST_F(StartListTest, EntriesWithoutANameAreSkippedWithoutGaps) {
  Json list = athletes({"A"});
  list.push_back({{"athleteId", 3}});
  list.push_back({{"athleteName", ""}});
  list.push_back({{"athleteName", nullptr}});
  list.push_back("not a mapping");
  list.push_back({{"athleteName", "B"}});
  list_.load_start_list(payload("M3", list));
  EXPECT_EQ(list_.get_start_list_string("M3"), "1. A\r\n2. B");
}

class EmptyAthleteList : public StartListTest, public ::testing::WithParamInterface<Json> {};

// Each of these athlete values stores W2 with no names. The file is checked byte for byte with
// four-space indent and the cache line end.
TEST_P(EmptyAthleteList, StoresTheDivisionWithNoNames) {
  list_.load_start_list(payload("W2", GetParam()));
  EXPECT_EQ(list_.get_all_divisions(), std::vector<std::string>{"W2"});
  EXPECT_EQ(list_.get_row_count("W2"), 0u);
  EXPECT_EQ(list_.get_start_list_string("W2"), "");
  EXPECT_EQ(read_file(in_folder("E1_startListCache.json")), testing::cache_file_lines({"{", "    \"W2\": []", "}"}));
}

INSTANTIATE_TEST_SUITE_P(Payloads, EmptyAthleteList,
                         ::testing::Values(Json::array(), Json(nullptr), Json("A, B"), Json::object()));

class NoDivision : public StartListTest, public ::testing::WithParamInterface<Json> {};

// A missing or empty division, or a payload that is not an object, prints, stores and writes
// nothing.
TEST_P(NoDivision, ChangesNothingAndWritesNothing) {
  const std::string console = console_of([&] { list_.load_start_list(GetParam()); });
  EXPECT_EQ(console, "");
  EXPECT_TRUE(list_.get_all_divisions().empty());
  EXPECT_TRUE(files().empty());
}

INSTANTIATE_TEST_SUITE_P(Payloads, NoDivision, ::testing::Values(
    payload(nullptr, athletes({"A"})), payload("", athletes({"A"})), Json::array(), Json("start_list")));

TEST_F(StartListTest, UnknownDivisionGivesNothing) {
  list_.load_start_list(payload("M3", athletes({"A"})));
  // Null and empty divisions are looked up like unknown ones and give empty results.
  for (const Json& division : {Json("W9"), Json(nullptr), Json("")}) {
    EXPECT_TRUE(list_.get_start_list(division).empty());
    EXPECT_EQ(list_.get_start_list_string(division), "");
    EXPECT_EQ(list_.get_row_count(division), 0u);
  }
}

// The file layout has one name per line and an empty list written as []. The reloaded instance
// gets " E1 " with spaces, yet finds E1's file and prints its divisions.
TEST_F(StartListTest, ListsComeBackAfterARestart) {
  list_.load_start_list(payload("M3", athletes({"Doe, John", "Roe, Jane"})));
  list_.load_start_list(payload("W2", athletes({})));
  const std::string file = read_file(in_folder("E1_startListCache.json"));
  EXPECT_EQ(file, testing::cache_file_lines({"{", R"(    "M3": [)", R"(        "Doe, John",)", R"(        "Roe, Jane")",
                                             "    ],", R"(    "W2": [])", "}"}));
  StartList reloaded{context_};
  EXPECT_EQ(console_of([&] { reloaded.set_event_id(" E1 "); }),
            "StartList loaded: E1_startListCache.json\nDivisions: ['M3', 'W2']\n");
  EXPECT_EQ(reloaded.get_start_list_string("M3"), "1. Doe, John\r\n2. Roe, Jane");
}

TEST_F(StartListTest, NonAsciiNamesRoundTripThroughTheFile) {
  list_.load_start_list(payload("W3", athletes({"Müller, Zoë", "Ó Súilleabháin, Aoife", "Nguyễn, Thảo 🎿"})));
  const std::string file = read_file(in_folder("E1_startListCache.json"));
  EXPECT_NE(file.find(R"("M\u00fcller, Zo\u00eb")"), std::string::npos) << file;
  EXPECT_NE(file.find(R"("Nguy\u1ec5n, Th\u1ea3o \ud83c\udfbf")"), std::string::npos) << file;
  StartList reloaded(context_, "E1");
  EXPECT_EQ(reloaded.get_start_list("W3"), list_.get_start_list("W3"));
}

// With an empty id the list still fills in memory but no file is written. Switching to E7, which
// has no file, clears the lists.
TEST_F(StartListTest, EmptyEventIdPrintsTheNoSavedLineAndWritesNothing) {
  StartList list{context_};
  EXPECT_EQ(console_of([&] { list.set_event_id(""); }), "No saved StartList for \n");
  EXPECT_EQ(console_of([&] { list.load_start_list(payload("M3", athletes({"A"}))); }), "");
  EXPECT_EQ(list.get_row_count("M3"), 1u);
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(console_of([&] { list.set_event_id("E7"); }), "No saved StartList for E7\n");
  EXPECT_EQ(list.get_row_count("M3"), 0u);
}

class UnreadableStartList : public StartListTest, public ::testing::WithParamInterface<const char*> {};

// Whatever the damage, the console starts with a load error, the list starts empty, and the
// original bytes are copied to a .unreadable file.
TEST_P(UnreadableStartList, StartsEmptyAndKeepsACopy) {
  write_file(in_folder("E2_startListCache.json"), GetParam());
  StartList list{context_};
  const std::string console = console_of([&] { list.set_event_id("E2"); });
  EXPECT_EQ(console.rfind("StartList load error: ", 0), 0u) << console;
  EXPECT_TRUE(list.get_all_divisions().empty());
  EXPECT_EQ(read_file(in_folder("E2_startListCache.json.unreadable")), GetParam());
}

// The cases are an empty file, truncated JSON, a top-level array, a division mapped to text, a
// non-text name and a null name.
INSTANTIATE_TEST_SUITE_P(Damage, UnreadableStartList, ::testing::Values(
    "", "{\"M3\": [\"A\"", "[]", R"({"M3": "A"})", R"({"M3": ["A", 1]})", R"({"M3": [null]})"));

}  // namespace
}  // namespace tamsel
