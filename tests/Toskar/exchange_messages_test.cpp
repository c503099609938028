/*
 * Tests the builders that turn a feed payload into a flat EXCHANGE record: the shared 18-key base,
 * how each builder fills the skier and athlete keys, and when it refuses. The builders share one
 * signature, so the tests can run each over the same full payload and over payloads that lack a
 * required key. Expected records are compared through render, which shows key order and whether
 * each value is text, number or None.
 */
#include "Toskar/utilities/exchange_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/render.h"

namespace tamsel {
namespace {

using Builder = std::optional<Json> (*)(const std::string&, const Json&, const Json&, const std::string&);

struct NamedBuilder {
  const char* name;
  Builder build;
  // Keys whose absence makes the builder return nothing.
  std::vector<const char*> required;
};

const std::vector<NamedBuilder> BUILDERS = {
    {"pass_data", build_pass_data_message, {"athleteName", "speed", "rope"}},
    {"scoring_score", build_scoring_score_message, {"athleteName", "speed", "rope"}},
    {"boatpath_position", build_boatpath_position_message, {"position", "time"}},
    {"boatpath_data", build_boatpath_data_message, {"athleteName", "speed", "rope"}},
};

// Every key any of the feed kinds carries, numbers where a number may come.
Json full_payload() {
  // Holds every key of the four required lists, so each builder succeeds on it as given.
  return Json::parse(R"({"athleteName": "Doe, Jane", "passNumber": 2, "speed": 55, "rope": "13.00", "score": 105.0,
    "athleteEvent": "Slalom", "round": 1, "athleteDivision": "W3", "athleteRegion": "TX", "athleteGender": "F",
    "athleteId": "A1", "driverId": 9, "driverName": "Smith, Bob", "position": -54.0, "time": "10:31:07",
    "target": "Dock"})");
}

struct RecordCase {
  const char* name;
  Builder build;
  Json payload;
  const char* target_suffix;
  // The expected record is compared as one string, so key order and value kinds are checked as
  // well as values.
  const char* rendered;  // the whole record in its rendered form: key order, values and their kinds
};

class ExchangeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ExchangeRecord, HoldsTheFlatLayoutWithThePayloadValues) {
  const RecordCase& c = GetParam();
  // Kept to show that the builder leaves its input payload unchanged.
  const Json before = c.payload;
  const std::optional<Json> record = c.build("E1", "LAKE 1", c.payload, c.target_suffix);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(render(*record), c.rendered);
  EXPECT_EQ(c.payload, before);
}

// Takes the payload by value and returns the changed copy, so calls can nest to set two keys.
Json with(Json payload, const char* key, Json value) {
  payload[key] = std::move(value);
  return payload;
}

// The comment is a fixed prefix plus the payload's target, so target 7 gives 'Scoring
// scoring_data7'. Suffix "A" gives target 'E1.A'. pass_data turns pass and speed into texts and
// fills division, gender and round. boatpath_data keeps numbers and fills the driver. A null speed
// becomes the text 'None' in pass_data but stays None in boatpath_data. Keys missing from a
// minimal payload become ''.
INSTANTIATE_TEST_SUITE_P(Builders, ExchangeRecord, ::testing::Values(
    RecordCase{"PassDataTurnsPassSpeedRopeIntoTexts", build_pass_data_message, full_payload(), "",
        "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1', 'command': '', "
        "'comment': 'Scoring pass_dataDock', 'skierName': 'Doe, Jane', 'skierPass': '2', 'skierSpeed': '55', "
        "'skierRope': '13.00', 'skierScore': '', 'eventLake': 'LAKE 1', 'athleteDivision': 'W3', "
        "'athleteEvent': 'Slalom', 'athleteGender': 'F', 'athleteId': 'A1', 'round': 1, 'driverId': '', "
        "'driverName': ''}"},
    RecordCase{"ScoringScoreCopiesScoreAndTakesSuffix", build_scoring_score_message,
        with(with(full_payload(), "target", 7), "athleteId", 12), "A",
        "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1.A', 'command': '', "
        "'comment': 'Scoring scoring_data7', 'skierName': 'Doe, Jane', 'skierPass': '2', 'skierSpeed': '55', "
        "'skierRope': '13.00', 'skierScore': 105.0, 'eventLake': 'LAKE 1', 'athleteDivision': '', "
        "'athleteEvent': 'Slalom', 'athleteGender': '', 'athleteId': 12, 'round': '', 'driverId': '', "
        "'driverName': ''}"},
    RecordCase{"BoatpathPositionTakesOnlyTheEvent", build_boatpath_position_message, full_payload(), "",
        "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1', 'command': '', "
        "'comment': 'Vantrel boatpath_positionDock', 'skierName': '', 'skierPass': '', 'skierSpeed': '', "
        "'skierRope': '', 'skierScore': '', 'eventLake': 'LAKE 1', 'athleteDivision': '', "
        "'athleteEvent': 'Slalom', 'athleteGender': '', 'athleteId': '', 'round': '', 'driverId': '', "
        "'driverName': ''}"},
    RecordCase{"BoatpathDataKeepsNumbersAsNumbers", build_boatpath_data_message, full_payload(), "",
        "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1', 'command': '', "
        "'comment': 'Vantrel boatpath_dataDock', 'skierName': 'Doe, Jane', 'skierPass': 2, 'skierSpeed': 55, "
        "'skierRope': '13.00', 'skierScore': '', 'eventLake': 'LAKE 1', 'athleteDivision': '', "
        "'athleteEvent': 'Slalom', 'athleteGender': '', 'athleteId': 'A1', 'round': '', 'driverId': 9, "
        "'driverName': 'Smith, Bob'}"},
    RecordCase{"PassDataNullSpeedBecomesTheTextNone", build_pass_data_message, with(full_payload(), "speed", nullptr),
        "", "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1', 'command': '', "
        "'comment': 'Scoring pass_dataDock', 'skierName': 'Doe, Jane', 'skierPass': '2', 'skierSpeed': 'None', "
        "'skierRope': '13.00', 'skierScore': '', 'eventLake': 'LAKE 1', 'athleteDivision': 'W3', "
        "'athleteEvent': 'Slalom', 'athleteGender': 'F', 'athleteId': 'A1', 'round': 1, 'driverId': '', "
        "'driverName': ''}"},
    RecordCase{"BoatpathDataNullSpeedStaysNull", build_boatpath_data_message, with(full_payload(), "speed", nullptr),
        "", "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1', 'command': '', "
        "'comment': 'Vantrel boatpath_dataDock', 'skierName': 'Doe, Jane', 'skierPass': 2, 'skierSpeed': None, "
        "'skierRope': '13.00', 'skierScore': '', 'eventLake': 'LAKE 1', 'athleteDivision': '', "
        "'athleteEvent': 'Slalom', 'athleteGender': '', 'athleteId': 'A1', 'round': '', 'driverId': 9, "
        "'driverName': 'Smith, Bob'}"},
    RecordCase{"OnlyRequiredKeysGiveEmptyTextsAndNoTarget", build_scoring_score_message,
        Json::parse(R"({"athleteName": null, "speed": 52.0, "rope": ""})"), "",
        "{'event': 'EXCHANGE', 'source': 'Orvo_Tracker', 'target': 'E1', 'command': '', "
        "'comment': 'Scoring scoring_data', 'skierName': None, 'skierPass': '', 'skierSpeed': '52.0', "
        "'skierRope': '', 'skierScore': '', 'eventLake': 'LAKE 1', 'athleteDivision': '', "
        "'athleteEvent': '', 'athleteGender': '', 'athleteId': '', 'round': '', 'driverId': '', "
        "'driverName': ''}"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ExchangeBuilders, ReturnNothingWhenARequiredKeyIsMissing) {
  for (const NamedBuilder& builder : BUILDERS) {
    for (const char* key : builder.required) {
      Json payload = full_payload();
      // Removes each required key in turn from a fresh full payload.
      payload.erase(key);
      EXPECT_FALSE(builder.build("E1", "LAKE 1", payload, "").has_value()) << builder.name << " without " << key;
    }
    // A payload that is an array rather than a mapping is also refused.
    EXPECT_FALSE(builder.build("E1", "LAKE 1", Json::array({"speed"}), "").has_value()) << builder.name;
  }
}

TEST(ExchangeBuilders, NullRequiredValuesStillCount) {
  Json payload = full_payload();
  for (const NamedBuilder& builder : BUILDERS) {
    // Nulls the required keys of all builders in one payload; presence, not value, is what the
    // builders check.
    for (const char* key : builder.required) payload[key] = nullptr;
  }
  for (const NamedBuilder& builder : BUILDERS) {
    EXPECT_TRUE(builder.build("E1", "LAKE 1", payload, "").has_value()) << builder.name;
  }
}

TEST(ExchangeBaseMessage, HasTheEighteenFlatKeysInOrder) {
  const Json base = build_exchange_base_message("E1", 3, "note", "North");
  std::vector<std::string> keys;
  for (const auto& item : base.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"event", "source", "target", "command", "comment", "skierName",
                                            "skierPass", "skierSpeed", "skierRope", "skierScore", "eventLake",
                                            "athleteDivision", "athleteEvent", "athleteGender", "athleteId", "round",
                                            "driverId", "driverName"}));
  // The fourth argument becomes the target suffix, and the third argument fills eventLake as
  // given, so 3 stays a number.
  EXPECT_EQ(base["target"], "E1.North");
  EXPECT_EQ(base["comment"], "note");
  EXPECT_EQ(base["eventLake"], 3);
}

TEST(BuildTargetName, AppendsAGivenSuffixAfterADot) {
  // An empty suffix and the default both give the bare ID with no dot.
  EXPECT_EQ(build_target_name("E1", ""), "E1");
  EXPECT_EQ(build_target_name("E1"), "E1");
  EXPECT_EQ(build_target_name("E1", "A"), "E1.A");
}

}  // namespace
}  // namespace tamsel
