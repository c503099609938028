// The pass sentence and the announced-skier overlay for the payloads the
// feed really sends: odd names, passes, missing rope or speed, codes that are
// not in the tables, an empty lake, and the record given as JSON text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "composer_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The baseline pass that each case edits. The speed comes as text and the name in last-comma-first
// form.
Json ann_pass() {
  return {{"athleteName", "Roe, Ann"},  {"passNumber", 1},          {"speed", "55"},
          {"rope", "13.00"},            {"athleteDivision", "M3"},   {"athleteRegion", "NH"},
          {"athleteEvent", "Slalom"},   {"round", 1}};
}

struct PassCase {
  const char* name;
  Json changes;                  // to ann_pass(); null removes the key
  const char* lake;
  const char* overlay;           // "" when no MessageMid text is sent
  const char* sentence;
};

class PassSentences : public ComposerTest, public ::testing::WithParamInterface<PassCase> {};

// Each case sets the lake and processes one pass_data action. It then checks the single sentence
// queued for speech, the overlay text and the last-event line.
TEST_P(PassSentences, SpeakExactlyTheGivenParts) {
  const PassCase& c = GetParam();
  // The lake feeds only the sentence's here-at part, never the overlay.
  fakes_.lake.set(c.lake);
  process(action_message("pass_data", with_changes(ann_pass(), c.changes)));
  EXPECT_THAT(fakes_.speech.spoken(), ElementsAre(c.sentence));
  // An empty expected overlay means no overlay call at all.
  if (std::string(c.overlay).empty()) {
    EXPECT_THAT(overlay_.calls(), IsEmpty());
  } else {
    EXPECT_THAT(overlay_.calls(), ElementsAre(std::string("MessageMid/48: ") + c.overlay));
  }
  // The last-event line records the message kind in every case, even when only the opening is
  // spoken.
  EXPECT_THAT(fakes_.last_event.lines(), ElementsAre("pass_data"));
}

// The reference sentence. Through tables, Roe, Ann becomes Ann Roe, M3 becomes Mens 3 and NH
// becomes New Hampshire. Pass 1 becomes 1st, and 55 km/h becomes 34.2mph with the 55 kept. Rope
// 13.00 becomes 32Off with the metres kept.
const char* const kFull = "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on "
                          "their 1st pass, The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,";

// The name is split at its first comma only, and the trimmed halves are swapped. Without a name,
// only the opening is spoken and no overlay is sent. Pass 0 drops the pass part; other passes keep
// their text, so 7 stays 7 and 2.0 stays 2.0. A missing rope drops the rope part but shows Long
// Line, as does any rope not in the table. A missing or non-numeric speed drops the speed part and
// leaves two blanks in the overlay. Codes not in a table pass through unchanged, and a missing
// division with an empty region drops that part.
INSTANTIATE_TEST_SUITE_P(Payloads, PassSentences, ::testing::Values(
    PassCase{"Full", Json::object(), "Pine Lake", "Announced Skier: Ann Roe at 34.2mph 32Off", kFull},
    PassCase{"SeveralCommasSplitAtTheFirst", {{"athleteName", " Roe , Ann, Jr., III "}}, "Pine Lake",
             "Announced Skier: Ann, Jr., III Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann, Jr., III Roe in Mens 3 from New Hampshire, on "
             "their 1st pass, The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"NoCommaSpokenAsReceived", {{"athleteName", "Cher"}}, "Pine Lake",
             "Announced Skier: Cher at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Cher in Mens 3 from New Hampshire, on their 1st pass, "
             "The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"NoNameSpeaksTheOpeningOnly", {{"athleteName", nullptr}}, "Pine Lake", "",
             "In the next pass, here at Pine Lake will be,"},
    PassCase{"EmptyNameSpeaksTheOpeningOnly", {{"athleteName", ""}}, "Pine Lake", "",
             "In the next pass, here at Pine Lake will be,"},
    PassCase{"PassZeroLeavesThePassOut", {{"passNumber", 0}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, The speed is "
             "34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"PassSevenIsNotAnOrdinal", {{"passNumber", "7"}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 7 pass, "
             "The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"PassAsDoubleKeepsItsForm", {{"passNumber", 2.0}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 2.0 "
             "pass, The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"NoRopeShowsLongLineButSpeaksNoRope", {{"rope", nullptr}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph Long Line",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 1st "
             "pass, The speed is 34.2mph or 55,"},
    PassCase{"UnknownRopeIsLongLine", {{"rope", "9.75"}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph Long Line",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 1st "
             "pass, The speed is 34.2mph or 55, The rope is at Long Line or 9.75 meters,"},
    PassCase{"NoSpeedLeavesTwoBlanksAfterAt", {{"speed", nullptr}}, "Pine Lake",
             "Announced Skier: Ann Roe at  32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 1st "
             "pass, The rope is at 32Off or 13.00 meters,"},
    PassCase{"SpeedThatIsAWordCountsAsNotGiven", {{"speed", "fast"}}, "Pine Lake",
             "Announced Skier: Ann Roe at  32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 1st "
             "pass, The rope is at 32Off or 13.00 meters,"},
    PassCase{"SpeedAsDoubleKeepsItsForm", {{"speed", 55.0}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 3 from New Hampshire, on their 1st "
             "pass, The speed is 34.2mph or 55.0, The rope is at 32Off or 13.00 meters,"},
    PassCase{"EmptyLakeLeavesTwoBlanks", Json::object(), "", "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at  will be, Ann Roe in Mens 3 from New Hampshire, on their 1st pass, The "
             "speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"CodesOutsideTheTablesStayAsTheyAre", {{"athleteDivision", "ZZ"}, {"athleteRegion", "tx"}},
             "Pine Lake", "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in ZZ from tx, on their 1st pass, The speed is "
             "34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"DivisionAndRegionUseTheirOwnTables", {{"athleteDivision", "MA"}, {"athleteRegion", "MA"}},
             "Pine Lake", "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe in Mens 10 from Massachusetts, on their 1st "
             "pass, The speed is 34.2mph or 55, The rope is at 32Off or 13.00 meters,"},
    PassCase{"NoDivisionNoRegion", {{"athleteDivision", nullptr}, {"athleteRegion", ""}}, "Pine Lake",
             "Announced Skier: Ann Roe at 34.2mph 32Off",
             "In the next pass, here at Pine Lake will be, Ann Roe, on their 1st pass, The speed is 34.2mph or 55, "
             "The rope is at 32Off or 13.00 meters,"}),
    by_case_name);

// A message given as JSON text must produce the same speech and overlay as the parsed object.
TEST_F(ComposerTest, JsonTextIsProcessedLikeTheSameObject) {
  const Json message = action_message("pass_data", ann_pass());
  process(message.dump());
  EXPECT_THAT(fakes_.speech.spoken(), ElementsAre(kFull));
  EXPECT_THAT(overlay_.calls(), ElementsAre("MessageMid/48: Announced Skier: Ann Roe at 34.2mph 32Off"));
}

}  // namespace
}  // namespace tamsel::testing
