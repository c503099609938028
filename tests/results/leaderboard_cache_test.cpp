// The leaderboard's cache file: its exact form, loading, the old form, and
// what becomes of unreadable files and failed saves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "core/cache_file_writer.h"
#include "results/leaderboard.h"
#include "results_fixture.h"
#include "support/case_name.h"

namespace tamsel {
namespace {

using testing::read_file;
using testing::write_file;

// The cache file of event "E1": the event ID followed by "_leaderboardCache.json".
constexpr const char* kFile = "E1_leaderboardCache.json";

class LeaderboardCache : public testing::ResultsTest {};

TEST_F(LeaderboardCache, OneScoreGivesTheDocumentedFile) {
  Leaderboard board(context_, "E1");
  // With no event kind given the score lands under "Slalom", and the file holds it as 105.0.
  board.add_score_string("Doe, John", "M3", 1, "3.00 @ 58 / 11.25");
  EXPECT_EQ(read_file(in_folder(kFile)), testing::cache_file_lines({"{", R"(    "Slalom": {)", R"(        "1": {)", R"(            "M3": {)",
                                     R"(                "Doe, John": 105.0)", "            }", "        }", "    }",
                                     "}"}));
}

TEST_F(LeaderboardCache, ContentComesBackAfterARestartInItsOrder) {
  {
    // The spaces are trimmed, so the file is E1's.
    Leaderboard board(context_, "  E1 ");  // the event ID is trimmed
    board.add_score("Zoë Ångström", "W2", 1, 45.5, "Jump");
    board.add_score("Renée Dupré", "W2", 1, 45.5, "Jump");
    // The round is given as text here, and the whole score 2450 is written as 2450.0.
    board.add_score("Łukasz 🎿", "M3", "2", 2450, "Trick");
  }
  const std::string file = read_file(in_folder(kFile));
  EXPECT_NE(file.find(R"("Zo\u00eb \u00c5ngstr\u00f6m": 45.5)"), std::string::npos);
  EXPECT_NE(file.find(R"("\u0141ukasz \ud83c\udfbf": 2450.0)"), std::string::npos);
  // Built without an ID; setting it below is what loads the file.
  Leaderboard board{context_};
  const std::string console = console_of([&] { board.set_event_id("E1"); });
  EXPECT_EQ(console, "Leaderboard loaded: E1_leaderboardCache.json\n");
  // The two skiers tied at 45.5 come back in the order they were added.
  EXPECT_EQ(board.get_leaderboard_string("Jump", "W2", 1), "1. Zoë Ångström - 45.5\n2. Renée Dupré - 45.5");
  EXPECT_EQ(board.get_skier_division("Łukasz 🎿"), "M3");
  board.save_to_disk();
  EXPECT_EQ(read_file(in_folder(kFile)), file);  // loading and saving changes no byte
}

TEST_F(LeaderboardCache, NoFileForTheEventSaysSo) {
  Leaderboard board{context_};
  // Loading a missing file only reports it and creates no file.
  EXPECT_EQ(console_of([&] { board.set_event_id("E9"); }), "No saved leaderboard for E9\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(LeaderboardCache, EmptyOrBlankEventIdKeepsScoresInMemoryOnly) {
  // A blank ID trims to empty, and both count as no event.
  for (const char* event_id : {"", "   "}) {
    Leaderboard board{context_};
    const std::string console = console_of([&] {
      board.set_event_id(event_id);
      board.add_score("Doe, Jane", "W3", 1, 40.0, "Jump");
    });
    EXPECT_EQ(console, "Recorded Doe, Jane in Jump, W3, round 1, with 40.0 points in memory only: no event is set\n");
    EXPECT_EQ(board.filename(), "");
    EXPECT_EQ(board.get_row_count("Jump", "W3", 1), 1u);
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(LeaderboardCache, SetEventIdDropsTheContentWithoutSaving) {
  Leaderboard board(context_, "E1");
  board.add_score("Doe, Jane", "W3", 1, 40.0, "Jump");
  // Each add has already saved, so E1's file holds the score; switching only drops what is in
  // memory, and switching back loads it again.
  board.set_event_id("E2");
  EXPECT_EQ(board.get_row_count("Jump", "W3", 1), 0u);
  EXPECT_EQ(files(), std::set<std::string>{kFile});
  board.set_event_id("E1");
  EXPECT_EQ(board.get_row_count("Jump", "W3", 1), 1u);
}

struct OldFormCase {
  const char* file;
  bool converted;
  const char* slalom_round;  // a round expected under "Slalom" after loading, or ""
};

class OldForm : public LeaderboardCache, public ::testing::WithParamInterface<OldFormCase> {};

// A converted file is rewritten with its old content as the only key, "Slalom"; a file that is not
// converted stays byte for byte.
TEST_P(OldForm, ConvertsOnlyFilesWhoseTopKeysAreAllRounds) {
  const OldFormCase& c = GetParam();
  write_file(in_folder(kFile), c.file);
  Leaderboard board{context_};
  const std::string console = console_of([&] { board.set_event_id("E1"); });
  if (c.converted) {
    EXPECT_EQ(console, "Converted old leaderboard cache to event-aware format\nLeaderboard loaded: " +
                           std::string(kFile) + "\n");
    const Json written = Json::parse(read_file(in_folder(kFile)));
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(written["Slalom"], Json::parse(c.file));
  } else {
    EXPECT_EQ(console, "Leaderboard loaded: " + std::string(kFile) + "\n");
    EXPECT_EQ(read_file(in_folder(kFile)), c.file);  // not rewritten
  }
  // An empty slalom_round means there is no round to check.
  if (*c.slalom_round != '\0') {
    EXPECT_EQ(board.get_row_count("Slalom", "M3", c.slalom_round), 1u);
  }
}

// "10" counts as a round, while "{}" has no keys to judge and is left alone; a "Slalom" key beside
// a round, or a top key "1a" or "", stops the conversion.
INSTANTIATE_TEST_SUITE_P(Files, OldForm, ::testing::Values(
    OldFormCase{R"({"1": {"M3": {"Doe, John": 105.0}}, "2": {"M3": {"Doe, John": 99.5}}})", true, "2"},
    OldFormCase{R"({"10": {"M3": {"Doe, John": 105}}})", true, "10"},
    OldFormCase{"{}", false, ""},
    OldFormCase{R"({"1": {"x": {"M3": {"Doe, John": 1.0}}}, "Slalom": {"2": {"M3": {"Roe, Ann": 2.0}}}})", false, "2"},
    OldFormCase{R"({"1a": {"x": {"M3": {"Doe, John": 1.0}}}})", false, ""},
    OldFormCase{R"({"": {"x": {"M3": {"Doe, John": 1.0}}}})", false, ""},
    OldFormCase{R"({"Slalom": {"1": {"M3": {"Doe, John": 105.0}}}})", false, "1"}));

// A hand-made file whose event kinds are all named by digits is in the
// current form, one level deeper than the old one: it loads as it stands.
TEST_F(LeaderboardCache, EventKindsNamedByDigitsAloneLoadInTheCurrentForm) {
  const std::string file = R"({"2026": {"1": {"M3": {"Doe, John": 105.0}}}, "7": {"2": {"W3": {"Roe, Ann": 44.0}}}})";
  write_file(in_folder(kFile), file);
  Leaderboard board{context_};
  const std::string console = console_of([&] { board.set_event_id("E1"); });
  EXPECT_EQ(console, "Leaderboard loaded: " + std::string(kFile) + "\n");
  // "2026" is read as an event kind and "1" as its round.
  EXPECT_EQ(board.get_leaderboard_string("2026", "M3", 1), "1. Doe, John - 105.0");
  EXPECT_EQ(board.get_leaderboard_string("7", "W3", 2), "1. Roe, Ann - 44.0");
  EXPECT_EQ(read_file(in_folder(kFile)), file);  // not rewritten
}

TEST_F(LeaderboardCache, ConvertedOldFormKeepsWholeScoresAsDoubles) {
  // The old form holds the whole number 105; after conversion it shows and is written as 105.0.
  write_file(in_folder(kFile), R"({"1": {"M3": {"Doe, John": 105}}})");
  Leaderboard board(context_, "E1");
  EXPECT_EQ(board.get_leaderboard_string("Slalom", "M3", 1), "1. Doe, John - 105.0");
  EXPECT_NE(read_file(in_folder(kFile)).find("\"Doe, John\": 105.0"), std::string::npos);
}

class UnreadableFile : public LeaderboardCache, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableFile, StartsEmptyKeepsACopyAndTheNextSaveWritesAFreshFile) {
  write_file(in_folder(kFile), GetParam());
  Leaderboard board{context_};
  const std::string console = console_of([&] { board.set_event_id("E1"); });
  // The console starts with the load error and names the copy kept beside the file.
  EXPECT_EQ(console.rfind("Leaderboard load error: ", 0), 0u) << console;
  EXPECT_NE(console.find("(the file is kept as E1_leaderboardCache.json.unreadable)\n"), std::string::npos);
  EXPECT_EQ(read_file(in_folder("E1_leaderboardCache.json.unreadable")), GetParam());
  EXPECT_EQ(board.get_row_count("Slalom", "M3", 1), 0u);
  board.add_score_string("Doe, John", "M3", 1, "3.00 @ 58 / 11.25");
  // The next add writes a fresh file holding only the new score; nothing of the damaged content is
  // carried over.
  EXPECT_EQ(Json::parse(read_file(in_folder(kFile))), Json::parse(R"({"Slalom": {"1": {"M3": {"Doe, John": 105.0}}}})"));
}

// Each of these makes the whole file unreadable, including an old-form file that lacks the level
// of skier names.
INSTANTIATE_TEST_SUITE_P(Damage, UnreadableFile, ::testing::Values(
    "",                                                      // empty file
    R"({"Slalom": {"1": {"M3": {"Doe, John": 105.0})",       // truncated
    "[1, 2]",                                                // not an object
    "\"text\"",
    R"({"Slalom": {"1": {"M3": {"Doe, John": "105"}}}})",   // score is a text
    R"({"Slalom": {"1": {"M3": {"Doe, John": true}}}})",
    R"({"Slalom": {"1": {"M3": [105.0]}}})",                 // board is a list
    R"({"Slalom": 5})",
    R"({"1": {"M3": 105.0}})",                               // old form one level short
    "{\"Slalom\": {\"1\": {\"M3\": {\"Doe\xff\": 105.0}}}}"));  // not UTF-8

struct PartlyReadableCase {
  const char* name;
  const char* file;
  std::vector<std::string> console;
  // Compared as parsed JSON after the next save, so spacing does not matter.
  const char* kept;  // the store's content after the load, as the next save writes it
};

class PartlyReadableFile : public LeaderboardCache, public ::testing::WithParamInterface<PartlyReadableCase> {};

TEST_P(PartlyReadableFile, KeepsWhatFitsAndACopyOfTheWholeFile) {
  const PartlyReadableCase& c = GetParam();
  write_file(in_folder(kFile), c.file);
  Leaderboard board{context_};
  const std::string console = console_of([&] { board.set_event_id("E1"); });
  std::string expected;
  for (const std::string& line : c.console) expected += line + "\n";
  // The console lines must match exactly, in order.
  EXPECT_EQ(console, expected);
  EXPECT_EQ(read_file(in_folder("E1_leaderboardCache.json.unreadable")), c.file);
  board.save_to_disk();
  EXPECT_EQ(Json::parse(read_file(in_folder(kFile))), Json::parse(c.kept));
}

const std::string KEPT_COPY = " (the file is kept as E1_leaderboardCache.json.unreadable)";
// The last console line of a load that kept part of the file.
const std::string LOADED = std::string("Leaderboard loaded: ") + kFile;

// In the first case the "Slalom" key stops the conversion, so "1" is read as an event kind and
// "Doe, John" as a division. The second reports only the first bad entry and counts the rest. The
// third is converted, so its bad entry is named under "Slalom", and the report comes before the
// conversion line.
INSTANTIATE_TEST_SUITE_P(
    Files, PartlyReadableFile,
    ::testing::Values(
        PartlyReadableCase{
            "OldRoundBesideACurrentEvent",
            R"({"1": {"M3": {"Doe, John": 105.0}}, "Slalom": {"2": {"M3": {"Roe, Ann": 99.5}}}})",
            {"Leaderboard load left out what does not fit: the entry '1' / 'M3' / 'Doe, John' is not "
             "a mapping" +
                 KEPT_COPY,
             LOADED},
            R"({"Slalom": {"2": {"M3": {"Roe, Ann": 99.5}}}})"},
        PartlyReadableCase{"OneBadScoreAmongGoodOnes",
                           R"({"Jump": {"1": {"W3": {"Doe, Jane": 45.5, "Roe, Ann": "far", "Poe, Eve": true}}}})",
                           {"Leaderboard load left out what does not fit: the entry 'Jump' / '1' / 'W3' / "
                            "'Roe, Ann' is not a score (and 1 more)" +
                                KEPT_COPY,
                            LOADED},
                           R"({"Jump": {"1": {"W3": {"Doe, Jane": 45.5}}}})"},
        PartlyReadableCase{
            "OldFormWithOneRoundShort",
            R"({"1": {"M3": {"Doe, John": 105}}, "2": {"M3": 99.5}})",
            {"Leaderboard load left out what does not fit: the entry 'Slalom' / '2' / 'M3' is not a "
             "mapping" +
                 KEPT_COPY,
             "Converted old leaderboard cache to event-aware format", LOADED},
            R"({"Slalom": {"1": {"M3": {"Doe, John": 105.0}}}})"}),
    testing::CaseName());

// Lets this process write files of at most `bytes` bytes, as a full disk
// would: the write that crosses the limit fails half-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // With SIGXFSZ ignored, the write that crosses the limit fails with an error instead of the
    // signal ending the test process.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    // Only the soft limit changes, so the destructor can put it back.
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // Restoring the limit and the handler keeps them from reaching later tests.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST_F(LeaderboardCache, SaveThatFailsHalfWayKeepsThePreviousFileAndTheScoreInMemory) {
  Leaderboard board(context_, "E1");
  // Thirty skiers make a file that one more entry grows by more than the 10 spare bytes allowed
  // below, so the rewrite fails part-way.
  for (int i = 0; i < 30; ++i) board.add_score("Skier " + std::to_string(i), "W3", 1, 40.0 + i, "Jump");
  const std::string before = read_file(in_folder(kFile));
  std::string console;
  {
    const FileSizeLimit limit(before.size() + 10);
    console = console_of([&] { board.add_score("Roe, Ann", "W3", 1, 99.5, "Jump"); });
  }
  EXPECT_EQ(console.rfind("Leaderboard save error: cannot write ", 0), 0u) << console;
  EXPECT_NE(console.find("\nRecorded Roe, Ann in Jump, W3, round 1, with 99.5 points in memory only: the cache file "
                         "could not be written\n"),
            std::string::npos);
  // The failed save leaves the earlier file whole and no temporary file beside it.
  EXPECT_EQ(read_file(in_folder(kFile)), before);
  EXPECT_EQ(files(), std::set<std::string>{kFile});  // no temporary file left behind
  // The score is still held in memory, and 99.5 ranks it first.
  EXPECT_EQ(board.get_skier_position_string("Roe, Ann", "Jump", "W3", 1), "1st");

  // With the limit lifted, this save writes all 31 scores, which a fresh store then reads back.
  board.save_to_disk();
  Leaderboard reloaded(context_, "E1");
  EXPECT_EQ(reloaded.get_leaderboard_string("Jump", "W3", 1), board.get_leaderboard_string("Jump", "W3", 1));
  EXPECT_EQ(reloaded.get_row_count("Jump", "W3", 1), 31u);
}

// Adds, queries and saves from several threads run one at a time: the file
// that the last save leaves holds every score.
TEST_F(LeaderboardCache, ConcurrentAddsAllReachTheFile) {
  constexpr int kThreads = 4;
  constexpr int kAddsEach = 15;
  Leaderboard board(context_, "E1");
  console_of([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&board, t] {
        for (int i = 0; i < kAddsEach; ++i) {
          const std::string name = "Skier " + std::to_string(t) + "-" + std::to_string(i);
          // Each add saves the file while the other threads add and query.
          board.add_score(name, "M3", 1, 50.0 + i, "Jump");
          EXPECT_NE(board.get_skier_position_string(name, "Jump", "M3", 1), "Skier not found.");
          EXPECT_FALSE(board.get_leaderboard_string("Jump", "M3", 1).empty());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
  EXPECT_EQ(board.get_row_count("Jump", "M3", 1), static_cast<std::size_t>(kThreads * kAddsEach));
  // A store loaded from the last saved file shows the same board as the one in memory.
  EXPECT_EQ(Leaderboard(context_, "E1").get_leaderboard("Jump", "M3", 1), board.get_leaderboard("Jump", "M3", 1));
}

TEST_F(LeaderboardCache, SaveOverADirectoryFailsAndLeavesNoTemporaryFile) {
  // A folder stands where the file goes, so replacing it must fail.
  std::filesystem::create_directory(in_folder(kFile));
  Leaderboard board(context_, "E1");
  const std::string console = console_of([&] { board.add_score("Doe, Jane", "W3", 1, 40.0, "Jump"); });
  // The failure comes when the file is replaced; the temporary file is gone and only the folder
  // remains.
  EXPECT_EQ(console.rfind("Leaderboard save error: cannot replace ", 0), 0u) << console;
  EXPECT_EQ(files(), std::set<std::string>{kFile});
}

}  // namespace
}  // namespace tamsel
