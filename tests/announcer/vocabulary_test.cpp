/*
 * Checks the announcer's vocabulary against expectations built here. The state, division and
 * ignored-command tables are each compared whole with a table the test writes out. Parameterized
 * cases then drive the lookups that turn a relay field into spoken words: each returns the
 * whole-text match or its own fall-back. Last come speed_mph, which turns km/h text into an "mph"
 * string or nullopt, and round_to_tenth_half_even, which it rounds with.
 */
#include "announcer/vocabulary.h"

#include <gtest/gtest.h>

#include "announcer/speed_conversion.h"

namespace tamsel {
namespace {

TEST(Vocabulary, StateMapHoldsTheFiftyStatesOnly) {
  // Only the fifty states are listed; DC and PR are left out, and the lookup cases below show them
  // spoken as typed.
  const VocabularyTable expected = {
      {"AL", "Alabama"},       {"AK", "Alaska"},         {"AZ", "Arizona"},       {"AR", "Arkansas"},
      {"CA", "California"},    {"CO", "Colorado"},       {"CT", "Connecticut"},   {"DE", "Delaware"},
      {"FL", "Florida"},       {"GA", "Georgia"},        {"HI", "Hawaii"},        {"ID", "Idaho"},
      {"IL", "Illinois"},      {"IN", "Indiana"},        {"IA", "Iowa"},          {"KS", "Kansas"},
      {"KY", "Kentucky"},      {"LA", "Louisiana"},      {"ME", "Maine"},         {"MD", "Maryland"},
      {"MA", "Massachusetts"}, {"MI", "Michigan"},       {"MN", "Minnesota"},     {"MS", "Mississippi"},
      {"MO", "Missouri"},      {"MT", "Montana"},        {"NE", "Nebraska"},      {"NV", "Nevada"},
      {"NH", "New Hampshire"}, {"NJ", "New Jersey"},     {"NM", "New Mexico"},    {"NY", "New York"},
      {"NC", "North Carolina"}, {"ND", "North Dakota"},  {"OH", "Ohio"},          {"OK", "Oklahoma"},
      {"OR", "Oregon"},        {"PA", "Pennsylvania"},   {"RI", "Rhode Island"},  {"SC", "South Carolina"},
      {"SD", "South Dakota"},  {"TN", "Tennessee"},      {"TX", "Texas"},         {"UT", "Utah"},
      {"VT", "Vermont"},       {"VA", "Virginia"},       {"WA", "Washington"},    {"WV", "West Virginia"},
      {"WI", "Wisconsin"},     {"WY", "Wyoming"},
  };
  // Checks the hand-written list itself, so a dropped row is not copied into the expectation that
  // STATE_MAP is compared with.
  EXPECT_EQ(expected.size(), 50U);
  EXPECT_EQ(STATE_MAP, expected);
}

TEST(Vocabulary, DivisionMapHoldsTheThirtySixDivisions) {
  VocabularyTable expected;
  // Boys and Girls run 1 to 5: B1 "Boys 1" through G5 "Girls 5", ten entries.
  for (const char* group : {"B", "G"}) {
    for (int n = 1; n <= 5; ++n) {
      // `group + std::to_string(n)` joins a const char* to a std::string, giving "B1", "G3" and so
      // on.
      expected[group + std::to_string(n)] = (group[0] == 'B' ? "Boys " : "Girls ") + std::to_string(n);
    }
  }
  // Mens and Womens run 1 to 11, and the tenth and eleventh take the letters A and B, so MA is
  // "Mens 10" and WB is "Womens 11".
  const std::pair<char, const char*> adults[] = {{'M', "Mens "}, {'W', "Womens "}};
  for (const auto& [letter, name] : adults) {
    // `letter + std::to_string(n)` is a char joined to a std::string, so it builds "M1".."M9".
    for (int n = 1; n <= 9; ++n) expected[letter + std::to_string(n)] = name + std::to_string(n);
    // Needs std::string(1, letter): a bare char plus "A" would be pointer arithmetic, not text.
    expected[std::string(1, letter) + "A"] = std::string(name) + "10";
    expected[std::string(1, letter) + "B"] = std::string(name) + "11";
  }
  expected["MM"] = "Masters Men";
  expected["MW"] = "Masters Women";
  expected["OM"] = "Open Men";
  expected["OW"] = "Open Women";
  // 10 youth entries, 22 adult entries and 4 Masters or Open entries make 36.
  EXPECT_EQ(expected.size(), 36U);
  EXPECT_EQ(DIVISION_MAP, expected);
}

TEST(Vocabulary, IgnoredCommandsAreTheEight) {
  // Uses the transparent comparator so the set has the same type as IGNORED_COMMANDS, which
  // EXPECT_EQ needs in order to compare them.
  const std::set<std::string, std::less<>> expected = {
      "disk list", "NewPos", "Status", "NewFile", "stopNEG", "stopSWG", "recordNEG", "recordSWG"};
  EXPECT_EQ(IGNORED_COMMANDS, expected);
  EXPECT_TRUE(is_ignored_command("disk list"));
  // The match is case-sensitive: "Status" is ignored, but "status" is not.
  EXPECT_FALSE(is_ignored_command("status"));
  EXPECT_FALSE(is_ignored_command("zel_message"));
  EXPECT_FALSE(is_ignored_command(""));
}

struct LookupCase {
  // Every lookup has this shape, taking the relay text as a string_view, so one case type covers
  // all four of them.
  std::string (*lookup)(std::string_view);
  const char* text;
  const char* spoken;
};

class Lookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookups, MatchTheWholeTextExactly) {
  // Text with no exact match comes back unchanged, except in two cases: pass_ordinal gives "" for
  // "0", and rope_feet gives "Long Line" for anything not in its table.
  EXPECT_EQ(GetParam().lookup(GetParam().text), GetParam().spoken);
}

// Whitespace, case and zero padding all count: " TX", "tx", "9.75" and "12.0" miss the table.
INSTANTIATE_TEST_SUITE_P(Vocabulary, Lookups, ::testing::Values(
    LookupCase{state_name, "TX", "Texas"},
    LookupCase{state_name, "MA", "Massachusetts"},
    LookupCase{state_name, "DC", "DC"},
    LookupCase{state_name, "PR", "PR"},
    LookupCase{state_name, "tx", "tx"},
    LookupCase{state_name, " TX", " TX"},
    LookupCase{state_name, "", ""},
    LookupCase{division_name, "MA", "Mens 10"},
    LookupCase{division_name, "WB", "Womens 11"},
    LookupCase{division_name, "TX", "TX"},
    LookupCase{division_name, "m1", "m1"},
    LookupCase{division_name, "", ""},
    // The whole pass ordinal table and its fall-back.
    LookupCase{pass_ordinal, "1", "1st"},
    LookupCase{pass_ordinal, "2", "2nd"},
    LookupCase{pass_ordinal, "3", "3rd"},
    LookupCase{pass_ordinal, "4", "4th"},
    LookupCase{pass_ordinal, "5", "5th"},
    LookupCase{pass_ordinal, "6", "6th"},
    LookupCase{pass_ordinal, "0", ""},
    LookupCase{pass_ordinal, "7", "7"},
    LookupCase{pass_ordinal, "2.0", "2.0"},
    LookupCase{pass_ordinal, "", ""},
    // The whole rope table and its fall-back.
    LookupCase{rope_feet, "09.75", "43Off"},
    LookupCase{rope_feet, "10.25", "41Off"},
    LookupCase{rope_feet, "10.75", "39Off"},
    LookupCase{rope_feet, "11.25", "38Off"},
    LookupCase{rope_feet, "12.00", "35Off"},
    LookupCase{rope_feet, "13.00", "32Off"},
    LookupCase{rope_feet, "14.25", "28Off"},
    LookupCase{rope_feet, "16.00", "22Off"},
    LookupCase{rope_feet, "18.25", "15Off"},
    LookupCase{rope_feet, "9.75", "Long Line"},
    LookupCase{rope_feet, "12.0", "Long Line"},
    LookupCase{rope_feet, " 11.25", "Long Line"},
    LookupCase{rope_feet, "23.00", "Long Line"},
    LookupCase{rope_feet, "", "Long Line"}));

struct SpeedCase {
  const char* kmh;
  // nullopt stands for text that speed_mph refuses as a speed.
  std::optional<std::string> mph;
};

class SpeedInMph : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedInMph, RoundsToATenthAndDropsTrailingZeros) {
  // For example, 37 km/h × 0.621371 = 22.99, which rounds to 23.0 and is printed as "23mph".
  EXPECT_EQ(speed_mph(GetParam().kmh), GetParam().mph);
}

// The speeds run from 25 to 58 km/h in steps of 3.
INSTANTIATE_TEST_SUITE_P(TheSpeedColumn, SpeedInMph, ::testing::Values(
    SpeedCase{"25", "15.5mph"}, SpeedCase{"28", "17.4mph"}, SpeedCase{"31", "19.3mph"},
    SpeedCase{"34", "21.1mph"}, SpeedCase{"37", "23mph"},   SpeedCase{"40", "24.9mph"},
    SpeedCase{"43", "26.7mph"}, SpeedCase{"46", "28.6mph"}, SpeedCase{"49", "30.4mph"},
    SpeedCase{"52", "32.3mph"}, SpeedCase{"55", "34.2mph"}, SpeedCase{"58", "36mph"}));

// Surrounding spaces, a leading plus sign and an exponent are accepted. Units, nan, inf, a doubled
// sign and hex are refused, and very large results print in exponent form.
INSTANTIATE_TEST_SUITE_P(SpeedTexts, SpeedInMph, ::testing::Values(
    SpeedCase{"55.0", "34.2mph"},
    SpeedCase{" 58 ", "36mph"},
    SpeedCase{"+58", "36mph"},
    SpeedCase{"5.8e1", "36mph"},
    SpeedCase{"-40", "-24.9mph"},
    SpeedCase{"0", "0mph"},
    SpeedCase{"10000000", "6.21371e+06mph"},
    SpeedCase{"fast", std::nullopt},
    SpeedCase{"", std::nullopt},
    SpeedCase{"58 km/h", std::nullopt},
    SpeedCase{"nan", std::nullopt},
    SpeedCase{"inf", std::nullopt},
    SpeedCase{"--58", std::nullopt},
    SpeedCase{"0x3a", std::nullopt}));

struct TenthCase {
  double value;
  double rounded;
};

class HalfEvenTenth : public ::testing::TestWithParam<TenthCase> {};

// Judged on the double's exact value: 0.35 is stored a little below 0.35 and
// 0.45 a little above, while 0.25 and 0.75 are exact ties that go to the even tenth.
TEST_P(HalfEvenTenth, JudgesTheExactValue) {
  EXPECT_EQ(round_to_tenth_half_even(GetParam().value), GetParam().rounded);
}

// Apart from the ties, 9.96 and 99.95 carry into the next whole number, and 1e-300 rounds to zero.
INSTANTIATE_TEST_SUITE_P(Ties, HalfEvenTenth, ::testing::Values(
    TenthCase{0.25, 0.2}, TenthCase{0.75, 0.8}, TenthCase{-0.25, -0.2}, TenthCase{1.25, 1.2},
    TenthCase{0.35, 0.3}, TenthCase{0.45, 0.5}, TenthCase{0.15, 0.1}, TenthCase{9.96, 10.0},
    TenthCase{99.95, 100.0}, TenthCase{36.0395, 36.0}, TenthCase{1e-300, 0.0}));

}  // namespace
}  // namespace tamsel
