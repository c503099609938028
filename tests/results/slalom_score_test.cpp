/*
 * Tests the slalom total read from a "buoys @ speed / rope" string. The free
 * calculate_from_score_string returns an optional, and Leaderboard's static variant throws
 * invalid_argument; both must give the same double to the last bit. The expected totals follow
 * (speed - 25) / 3 * 6 + 6 for each shortening length strictly longer than the rope + buoys. For
 * example, "6.00 @ 55 / 13.00" is 60 + 24 + 6 = 90.0. Unreadable strings give an empty optional
 * from one variant and a message naming the first failed step from the other.
 */
#include "results/slalom_score.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/render.h"
#include "results/leaderboard.h"

namespace tamsel {
namespace {

struct TotalCase {
  const char* score_string;
  double total;        // the exact double, to the last bit
  const char* rendered;
};

class SlalomTotalTable : public ::testing::TestWithParam<TotalCase> {};

// EXPECT_EQ on doubles compares exactly, so both variants must use the same order of operations.
TEST_P(SlalomTotalTable, BothVariantsGiveTheSameBits) {
  const TotalCase& c = GetParam();
  const std::optional<double> composer = calculate_from_score_string(c.score_string);
  ASSERT_TRUE(composer.has_value());
  EXPECT_EQ(*composer, c.total);
  EXPECT_EQ(Leaderboard::calculate_from_score_string(c.score_string), c.total);
  // render_double writes whole values with ".0" and others with as many digits as the bits need,
  // as 6.200000000000003 shows.
  EXPECT_EQ(render_double(*composer), c.rendered);
}

// Speeds below 25 are not clamped: "1.00 @ 22 / 23.00" is -6 + 6 + 1 = 1.0.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, SlalomTotalTable, ::testing::Values(
    TotalCase{"3.00 @ 58 / 11.25", 105.0, "105.0"},
    TotalCase{"6.00 @ 55 / 13.00", 90.0, "90.0"},
    TotalCase{"2.5 @ 58 / 10.75", 110.5, "110.5"},
    TotalCase{"4.00 @ 58 / 18.25", 76.0, "76.0"},
    TotalCase{"4.00 @ 58 / 23.00", 76.0, "76.0"},
    TotalCase{"0.00 @ 58 / 23.56", 66.0, "66.0"},
    TotalCase{"3.00 @ 58 / 9.50", 129.0, "129.0"},
    TotalCase{"2.00 @ 57.3 / 13.00", (57.3 - 25) / 3 * 6 + 4.0 * 6 + 2.0, "90.6"},
    TotalCase{"5.00 @ 50 / 18.25", (50.0 - 25) / 3 * 6 + 1.0 * 6 + 5.0, "61.0"},
    TotalCase{"1.00 @ 22 / 23.00", 1.0, "1.0"},
    TotalCase{"0.00 @ 25.1 / 23.00", 6.200000000000003, "6.200000000000003"}));

// Outer or inner quotes, missing or extra whitespace, a sign, and exponent forms all read as the
// same 105.0.
INSTANTIATE_TEST_SUITE_P(Forms, SlalomTotalTable, ::testing::Values(
    TotalCase{"\"3.00 @ 58 / 11.25\"", 105.0, "105.0"},
    TotalCase{"3.00@58/11.25", 105.0, "105.0"},
    TotalCase{"  3.00 @ 58 / 11.25\t", 105.0, "105.0"},
    TotalCase{"3.00 @ \"58\" / 11.25", 105.0, "105.0"},
    TotalCase{"+3e0 @ 5.8e1 / 11.25", 105.0, "105.0"},
    TotalCase{"3.00 @ 58 / 11.2500001", 105.0, "105.0"},   // just longer than 11.25: that length is not counted
    TotalCase{"3.00 @ 58 / 11.2499999", 111.0, "111.0"},   // just shorter: it is
    TotalCase{"0 @ 58 / 9.74", 126.0, "126.0"},            // shorter than every length: all ten
    TotalCase{"0 @ 58 / 30", 66.0, "66.0"}));              // longer than every length: none

// The rope passes count the lengths strictly greater than the final rope.
TEST(SlalomTotal, RopeEqualToATableLengthDoesNotCountIt) {
  // Length i must have exactly i longer entries, so the table is expected in strictly decreasing
  // order with no repeats.
  for (std::size_t i = 0; i < shortening_lengths.size(); ++i) {
    const std::string score = "0 @ 25 / " + render_double(shortening_lengths[i]);
    EXPECT_EQ(calculate_from_score_string(score), static_cast<double>(i) * 6) << score;
  }
}

// Json so that non-text values such as a number or null can be passed.
struct UnreadableCase {
  Json score_string;
  const char* description;  // the leaderboard's variant names the first step that failed
};

class UnreadableScore : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableScore, EmptyTotalForTheComposerAFailureForTheLeaderboard) {
  const UnreadableCase& c = GetParam();
  EXPECT_FALSE(calculate_from_score_string(c.score_string).has_value());
  try {
    Leaderboard::calculate_from_score_string(c.score_string);
    FAIL() << "no failure for " << c.score_string.dump();
  } catch (const std::invalid_argument& failure) {
    EXPECT_STREQ(failure.what(), c.description);
  }
}

// Counting '@' comes first. Only a '/' after the '@' counts, so "3/00 @ 58 11.25" fails on the
// slash. The fields are then read as buoys, speed, rope, so "fast / x" reports speed. NaN and
// overflowing fields count as not numbers, and finite fields whose total overflows get their own
// message.
INSTANTIATE_TEST_SUITE_P(Failures, UnreadableScore, ::testing::Values(
    UnreadableCase{"", "the score needs exactly one '@'"},
    UnreadableCase{"3.00 58 / 11.25", "the score needs exactly one '@'"},
    UnreadableCase{"3.00 @ 58 @ 11.25", "the score needs exactly one '@'"},
    UnreadableCase{"3.00 @ 58 11.25", "the score needs exactly one '/' after the '@'"},
    UnreadableCase{"3.00 @ 58 / 11 / 25", "the score needs exactly one '/' after the '@'"},
    UnreadableCase{"3/00 @ 58 11.25", "the score needs exactly one '/' after the '@'"},
    UnreadableCase{"abc @ 58 / 11.25", "the buoys field is not a number"},
    UnreadableCase{" @ 58 / 11.25", "the buoys field is not a number"},
    UnreadableCase{"3.00 @ fast / x", "the speed field is not a number"},
    UnreadableCase{"3.00 @ 58 / ", "the rope field is not a number"},
    UnreadableCase{"nan @ 58 / 11.25", "the buoys field is not a number"},
    UnreadableCase{"3 @ 1e999 / 11.25", "the speed field is not a number"},
    UnreadableCase{"1e308 @ 1e308 / 11.25", "the total is beyond the range of numbers"},
    UnreadableCase{105.0, "the score is not a text"},
    UnreadableCase{nullptr, "the score is not a text"}));

}  // namespace
}  // namespace tamsel
