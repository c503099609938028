// Which messages get how far: input that is no record, kinds that are
// dropped, start lists for any site, sites that are not announced, ignored
// commands, and a failure that abandons one message alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "composer_fixture.h"
#include "core/render.h"
#include "support/full_regex.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class Routing : public ComposerTest {
 protected:
  // Checks that none of the three outputs (speech, overlay calls, last-event file) was touched.
  void expect_nothing_announced() const {
    EXPECT_THAT(fakes_.speech.spoken(), IsEmpty());
    EXPECT_THAT(overlay_.calls(), IsEmpty());
    EXPECT_THAT(fakes_.last_event.lines(), IsEmpty());
  }
  std::string application_log() const { return read_file(fakes_.context.file(APPLICATION_LOG_FILE)); }
};

// JSON values that are not objects, including strings that hold JSON text such as "[1, 2]" or
// "null".
class SilentInput : public Routing, public ::testing::WithParamInterface<Json> {};

TEST_P(SilentInput, IsDroppedWithoutAnyLine) {
  // Such input prints nothing at all, not even the heading lines.
  EXPECT_EQ(process(GetParam()), "");
  expect_nothing_announced();
}

INSTANTIATE_TEST_SUITE_P(NoObject, SilentInput,
                         ::testing::Values(Json(5), Json::array({1}), Json(), Json(true), Json("[1, 2]"),
                                           Json("\"pass_data\""), Json("null")));

// Text that fails to parse is echoed with a timestamp of eight digits, an underscore and six
// digits, and the same line goes to the application log.
TEST_F(Routing, InvalidJsonTextIsLoggedAsReceived) {
  const std::string console = process("{'zel_message': 'pass_data'");
  EXPECT_THAT(console, testing::MatchesFullRegex(
                           "[0-9]{8}_[0-9]{6}: Received data \\{'zel_message': 'pass_data' is not valid JSON\\.\n"));
  EXPECT_THAT(application_log(), HasSubstr(": Received data {'zel_message': 'pass_data' is not valid JSON."));
  expect_nothing_announced();
}

// The source is passed to process, and a null source prints as None. The console field is the
// exact text expected.
struct DropCase {
  const char* name;
  Json message;
  Json source;
  const char* console;
};

class DroppedAfterHeading : public Routing, public ::testing::WithParamInterface<DropCase> {};

// These messages print only the source and kind, the target and the payload keys. Keys are printed
// in Python list style, and a missing or non-object payload prints []. Nothing reaches the
// application log.
TEST_P(DroppedAfterHeading, PrintsTheThreeLinesOnly) {
  EXPECT_EQ(process(GetParam().message, GetParam().source), GetParam().console);
  expect_nothing_announced();
  EXPECT_EQ(application_log(), "");
}

// The score kind is dropped although its payload matches a boat position. A start_list whose
// payload is a string is dropped rather than saved.
INSTANTIATE_TEST_SUITE_P(Kinds, DroppedAfterHeading, ::testing::Values(
    DropCase{"BoatpathData", action_message("boatpath_data", {{"athleteName", "Doe, Jane"}, {"driverId", 3}}), "tcp",
             "PROCESS ZEL [tcp]: boatpath_data\nTARGET: KolbreckANN\nPAYLOAD KEYS: ['athleteName', 'driverId']\n"},
    DropCase{"OtherKind", action_message("score", boat_position()), "SIMULATOR",
             "PROCESS ZEL [SIMULATOR]: score\nTARGET: KolbreckANN\nPAYLOAD KEYS: ['position', 'time', "
             "'athleteEvent']\n"},
    DropCase{"NoKindNoTargetNoSource", {{"zel_payload", boat_position()}}, nullptr,
             "PROCESS ZEL [None]: None\nTARGET: None\nPAYLOAD KEYS: ['position', 'time', 'athleteEvent']\n"},
    DropCase{"PayloadMissing", with_changes(action_message("pass_data", {}), {{"zel_payload", nullptr}}), "tcp",
             "PROCESS ZEL [tcp]: pass_data\nTARGET: KolbreckANN\nPAYLOAD KEYS: []\n"},
    DropCase{"PayloadNotAnObject", action_message("pass_data", Json::array({"athleteName"})), "tcp",
             "PROCESS ZEL [tcp]: pass_data\nTARGET: KolbreckANN\nPAYLOAD KEYS: []\n"},
    DropCase{"StartListWithoutPayload", with_changes(action_message("start_list", {}), {{"zel_payload", "W3"}}),
             "tcp", "PROCESS ZEL [tcp]: start_list\nTARGET: KolbreckANN\nPAYLOAD KEYS: []\n"}),
    by_case_name);

// The start list is saved although the target is Elsewhere and the command is Status. Its names
// are numbered from 1 and joined with CRLF. Nothing is announced.
TEST_F(Routing, StartListIsStoredForAnySiteAndCommand) {
  const std::string console =
      process(action_message("start_list", start_list("W3", {"Doe, Jane", "Roe, Ann"}), "Elsewhere", "Status"));
  EXPECT_EQ(console, "PROCESS ZEL [tcp]: start_list\nTARGET: Elsewhere\nPAYLOAD KEYS: ['division', "
                     "'startlist_athletes']\nStartList saved: E1_startListCache.json\n");
  EXPECT_EQ(fakes_.s_list.get_start_list_string("W3"), "1. Doe, Jane\r\n2. Roe, Ann");
  expect_nothing_announced();
}

// Targets that are not exactly one of the two accepted names: another site, another letter case, a
// leading blank, null, a number, and an accepted name with a suffix.
class RefusedTarget : public Routing, public ::testing::WithParamInterface<Json> {};

TEST_P(RefusedTarget, RecordsTheScoreAndTakesTheDivisionButSpeaksNothing) {
  const Json& target = GetParam();
  Json pass = action_message("pass_data", with_changes(jane_pass(), {{"athleteDivision", "B2"}}), target);
  Json score = action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25"), target);
  // A null parameter removes the target key altogether, and the refusal line then says
  // unspecified.
  if (target.is_null()) {
    pass.erase("target");
    score.erase("target");
  }
  const std::string refused = "The: " + (target.is_null() ? std::string("unspecified") : text_form(target)) +
                              " is not in: {'KolbreckANN', 'DravenmereANN'}\n";
  // Even when the target is refused, the pass sets the division to B2 and the score is recorded on
  // the B2 board; only the announcement is withheld.
  EXPECT_THAT(process(pass), HasSubstr(refused));
  EXPECT_EQ(fakes_.composer.athlete_division(), "B2");
  EXPECT_THAT(process(score), HasSubstr(refused));
  EXPECT_EQ(fakes_.l_board.get_leaderboard_string("Slalom", "B2", 1), "1. Doe, Jane - 105.0");
  expect_nothing_announced();
  EXPECT_EQ(application_log(), "");
}

INSTANTIATE_TEST_SUITE_P(Sites, RefusedTarget,
                         ::testing::Values(Json("OtherANN"), Json("kolbreckann"), Json(" KolbreckANN"), Json(),
                                           Json(7), Json("KolbreckANN-pass_data")));

// Both accepted targets lead to a spoken sentence.
TEST_F(Routing, BothAcceptedSitesAreAnnounced) {
  process(action_message("boatpath_position", boat_position(), "KolbreckANN"));
  process(action_message("boatpath_position", boat_position(), "DravenmereANN"));
  EXPECT_EQ(fakes_.speech.spoken().size(), 2u);
}

class IgnoredCommand : public Routing, public ::testing::WithParamInterface<const char*> {};

// For these commands the score is still recorded and the division still taken from the pass. No
// PROCESSED line is printed and nothing is announced.
TEST_P(IgnoredCommand, RecordsTheScoreAndWritesNoLogLine) {
  process(action_message("pass_data", jane_pass(), "KolbreckANN", GetParam()));
  const std::string console =
      process(action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25"), "KolbreckANN", GetParam()));
  EXPECT_THAT(console, HasSubstr("Recorded Doe, Jane in Slalom, W3, round 1, with 105.0 points\n"));
  EXPECT_THAT(console, Not(HasSubstr("PROCESSED")));
  EXPECT_EQ(fakes_.composer.athlete_division(), "W3");
  expect_nothing_announced();
  EXPECT_EQ(application_log(), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, IgnoredCommand,
                         ::testing::Values("disk list", "NewPos", "Status", "NewFile", "stopNEG", "stopSWG",
                                           "recordNEG", "recordSWG"));

// Only the exact listed strings are ignored: lowercase status, an empty string and the number 3
// each lead to a spoken sentence.
TEST_F(Routing, CommandsOutsideTheIgnoredOnesAreAnnounced) {
  for (const Json& command : {Json("status"), Json(""), Json(3)}) {
    process(action_message("boatpath_position", boat_position(), "KolbreckANN", command));
  }
  EXPECT_EQ(fakes_.speech.spoken().size(), 3u);
}

// A Trick score for a name on no board sets the division to absent, replacing the W3 from the
// pass. The next Slalom score for Jane then records nothing on the W3 board.
TEST_F(Routing, TrickForAnUnknownNameLeavesTheDivisionAbsentForTheNextScore) {
  process(action_message("pass_data", jane_pass()));
  process(action_message("scoring_score", with_changes(jane_score("Trick", 2450), {{"athleteName", "Poe, Ed"}})));
  EXPECT_EQ(fakes_.composer.athlete_division(), Json());
  const std::string console = process(action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25")));
  EXPECT_THAT(console, HasSubstr("Leaderboard: division unknown for Doe, Jane (Slalom)\n"));
  EXPECT_EQ(fakes_.l_board.get_row_count("Slalom", "W3", 1), 0u);
}

class FailingMessage : public Routing, public ::testing::WithParamInterface<bool> {};

// The parameter true throws a std::runtime_error, whose text is printed. The parameter false
// throws an int, which is reported as a failure of unknown kind.
TEST_P(FailingMessage, IsAbandonedAloneAndTheNextOneIsProcessed) {
  const bool standard_failure = GetParam();
  // The hook runs before each overlay call. Only MessageTop fails, and it is the first overlay
  // update of a score.
  overlay_.before_each_call([&](const std::string& call) {
    if (call.starts_with("MessageTop")) {
      if (standard_failure) throw std::runtime_error("OBS went away");
      throw 42;
    }
  });
  process(action_message("pass_data", jane_pass()));
  const std::string console = process(action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25")));
  EXPECT_THAT(console, HasSubstr(standard_failure ? ": Message abandoned after a failure: OBS went away\n"
                                                  : ": Message abandoned after a failure of unknown kind\n"));
  // The steps before the failure stand: the score is recorded.
  EXPECT_EQ(fakes_.l_board.get_row_count("Slalom", "W3", 1), 1u);
  // The next message is handled normally. Two sentences means the pass and the boat, so the failed
  // score spoke nothing. Its scoring_data line was still written to the last-event file before the
  // failure.
  process(action_message("boatpath_position", boat_position()));
  EXPECT_EQ(fakes_.speech.spoken().back(), "Boat Entering Course here at Pine Lake ");
  EXPECT_EQ(fakes_.speech.spoken().size(), 2u);
  EXPECT_THAT(fakes_.last_event.lines(), ElementsAre("pass_data", "scoring_data", "boatpath_position"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailingMessage, ::testing::Bool());

}  // namespace
}  // namespace tamsel::testing
