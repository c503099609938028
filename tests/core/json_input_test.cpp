/*
 * Checks the guard that limits how deeply JSON may nest. Each DoorCase text goes to both
 * parse_json_or_discarded and parse_json. Text that parses must give the same value as a plain
 * Json::parse. Text that does not parse must come back discarded from the first call and make the
 * second throw a Json::parse_error whose message contains the case's failure text. The cases cover
 * nesting at and one past MAX_JSON_DEPTH, brackets inside strings, depths of sibling branches,
 * repeated keys, every kind of value, and ordinary syntax and number errors.
 */
#include "core/json_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/hostile_json.h"

namespace tamsel {
namespace {

using testing::nested;

struct DoorCase {
  const char* name;
  std::string text;
  bool parses;
  const char* failure;  // part of the parse error's description, when it does not parse
};

// The expected messages below spell the limit as 500 and the failing byte as 501, so they hold
// only while MAX_JSON_DEPTH is 500.
const std::size_t kLimit = MAX_JSON_DEPTH;

// Each "[{\"a\": " adds two levels, so kLimit / 2 + 1 of them give 502 levels when kLimit is 500.
// Two sibling arrays of kLimit - 1 levels inside one outer array reach kLimit, not twice that.
const DoorCase DOOR_CASES[] = {
    {"ArraysAtTheLimit", nested(kLimit, "[", "]"), true, ""},
    {"ObjectsAtTheLimit", nested(kLimit, "{\"a\": ", "}"), true, ""},
    {"ArraysOverTheLimit", nested(kLimit + 1, "[", "]"), false, "at byte 501: nested deeper than 500 levels"},
    {"MixedOverTheLimit", nested(kLimit / 2 + 1, "[{\"a\": ", "}]"), false, "nested deeper than 500 levels"},
    {"NeverClosedOverTheLimit", std::string(kLimit + 1, '['), false, "nested deeper than 500 levels"},
    {"BracketsInTexts", "[\"" + std::string(2 * kLimit, '{') + "\\\"[\"]", true, ""},
    {"SiblingsDoNotAddUp", "[" + nested(kLimit - 1, "[", "]") + ", " + nested(kLimit - 1, "[", "]") + "]", true, ""},
    // Parsed alike, in the same order, by the door and by the library.
    {"RepeatedKeysKeepTheirFirstPlaceAndLastValue", R"({"b": 1, "a": 2, "b": 3, "c": {"x": 1, "y": 0, "x": [2]}})",
     true, ""},
    {"ValuesOfEveryKind", R"([null, true, false, -5, 18446744073709551615, 58, 58.0, "t\u00e9", {}, []])", true, ""},
    {"InvalidJsonStaysAParseError", "{\"a\": }", false, "syntax error"},
    {"TrailingTextIsAParseError", "{} x", false, "syntax error"},
    {"NumberBeyondAnyDoubleIsAParseError", "{\"a\": 1e999}", false, "parse error: number overflow parsing '1e999'"},
};

class JsonDoor : public ::testing::TestWithParam<DoorCase> {};

TEST_P(JsonDoor, RefusesNestingOverTheLimitLikeInvalidJson) {
  const DoorCase& c = GetParam();
  // The discarded flag must be set exactly when the case is meant to fail.
  EXPECT_EQ(parse_json_or_discarded(c.text).is_discarded(), !c.parses);
  if (c.parses) {
    EXPECT_EQ(parse_json(c.text), Json::parse(c.text));
    return;
  }
  try {
    (void)parse_json(c.text);
    ADD_FAILURE() << "parsed";
  } catch (const Json::parse_error& failure) {
    EXPECT_THAT(failure.what(), ::testing::HasSubstr(c.failure));
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonDoor, ::testing::ValuesIn(DOOR_CASES),
                         testing::CaseName());

}  // namespace
}  // namespace tamsel
