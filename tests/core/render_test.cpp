/*
 * Tests render and its helpers, which write a Json value as text with single-quoted texts, True,
 * False and None, floats that always show a fraction or an exponent, tuples and sets. The table
 * covers each Json kind. quoted_form fixes how quotes are chosen and characters escaped, and
 * render_double fixes the text of floats. The remaining tests check groups, mapping keys, member
 * order and a value 100,000 levels deep.
 */
#include "core/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamsel {
namespace {

struct RenderCase {
  const char* json;
  const char* rendered;
};

class RenderTable : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTable, RendersLikeTheTestFileNotation) {
  EXPECT_EQ(render(Json::parse(GetParam().json)), GetParam().rendered);
}

// Whole numbers get no fraction, up to the largest unsigned 64-bit value, while a parsed float
// always keeps one: 2 stays 2 and 2.0 stays 2.0. Object members come out in the order of the
// source text, not sorted.
INSTANTIATE_TEST_SUITE_P(EveryKind, RenderTable, ::testing::Values(
    RenderCase{R"("Doe, Jane")", "'Doe, Jane'"},
    RenderCase{"7", "7"},
    RenderCase{"-3", "-3"},
    RenderCase{"18446744073709551615", "18446744073709551615"},
    RenderCase{"2", "2"},
    RenderCase{"2.0", "2.0"},
    RenderCase{"105.0", "105.0"},
    RenderCase{"97.5", "97.5"},
    RenderCase{"true", "True"},
    RenderCase{"false", "False"},
    RenderCase{"null", "None"},
    RenderCase{R"({"speed": 55, "rope": "13.00"})", "{'speed': 55, 'rope': '13.00'}"},
    RenderCase{"{}", "{}"},
    RenderCase{R"([1, "x"])", "[1, 'x']"},
    RenderCase{"[]", "[]"},
    RenderCase{R"({"b": [1.5, {"a": null}], "a": true})", "{'b': [1.5, {'a': None}], 'a': True}"}));

// A text gives its characters bare, without quotes; every other value is rendered, and an
// exception gives its what() message.
TEST(TextForm, TextsGoInUnquotedEverythingElseRendered) {
  EXPECT_EQ(text_form(Json("Doe, Jane")), "Doe, Jane");
  EXPECT_EQ(text_form(Json(10.0)), "10.0");
  EXPECT_EQ(text_form(Json(nullptr)), "None");
  EXPECT_EQ(text_form(Json::parse(R"(["a"])")), "['a']");
  EXPECT_EQ(text_form(std::runtime_error("boom")), "boom");
}

struct QuoteCase {
  const char* text;
  const char* quoted;
};

class QuotedForm : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedForm, ChoosesQuotesAndEscapes) { EXPECT_EQ(quoted_form(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(Rules, QuotedForm, ::testing::Values(
    QuoteCase{"plain", "'plain'"},
    QuoteCase{"", "''"},
    QuoteCase{"O'Neil", "\"O'Neil\""},
    QuoteCase{"say \"hi\"", "'say \"hi\"'"},
    QuoteCase{"it's \"x\"", "'it\\'s \"x\"'"},
    QuoteCase{"back\\slash", "'back\\\\slash'"},
    QuoteCase{"tab\tline\ncr\r", "'tab\\tline\\ncr\\r'"},
    QuoteCase{"\x01\x7f", "'\\x01\\x7f'"},
    QuoteCase{"no\xc2\xa0" "break", "'no\\xa0break'"},
    QuoteCase{"Jos\xc3\xa9 M\xc3\xbcller", "'Jos\xc3\xa9 M\xc3\xbcller'"},
    QuoteCase{"\xf0\x9f\x8f\x84", "'\xf0\x9f\x8f\x84'"},
    QuoteCase{"\xe2\x80\x8b", "'\\u200b'"},
    QuoteCase{"\xe2\x80\xa8", "'\\u2028'"},
    QuoteCase{"\xf3\xb0\x80\x80", "'\\U000f0000'"},
    QuoteCase{"\xe3\x80\x80", "'\\u3000'"}));

struct DoubleCase {
  double value;
  const char* rendered;
};

class DoubleForm : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleForm, ShortestRoundTripWithExponentRules) {
  EXPECT_EQ(render_double(GetParam().value), GetParam().rendered);
}

// Plain notation is used from 0.0001 up to just below 1e16, and exponent notation outside that
// range, with at least two exponent digits as in 2.5e-07. The digits are the shortest that read
// back to the same double, so 0.1 + 0.2 shows all 17. Negative zero keeps its sign, and the
// non-finite values render as inf, -inf and nan.
INSTANTIATE_TEST_SUITE_P(EdgeValues, DoubleForm, ::testing::Values(
    DoubleCase{1e16, "1e+16"},
    DoubleCase{1e15, "1000000000000000.0"},
    DoubleCase{9999999999999998.0, "9999999999999998.0"},
    DoubleCase{2.5e-07, "2.5e-07"},
    DoubleCase{0.0001, "0.0001"},
    DoubleCase{0.00001, "1e-05"},
    DoubleCase{0.1 + 0.2, "0.30000000000000004"},
    DoubleCase{1.0 / 3.0, "0.3333333333333333"},
    DoubleCase{-0.0, "-0.0"},
    DoubleCase{0.0, "0.0"},
    DoubleCase{-1.5, "-1.5"},
    DoubleCase{7e22, "7e+22"},
    DoubleCase{1.2345e100, "1.2345e+100"},
    DoubleCase{5e-324, "5e-324"},
    DoubleCase{6.200000000000003, "6.200000000000003"},
    DoubleCase{std::numeric_limits<double>::infinity(), "inf"},
    DoubleCase{-std::numeric_limits<double>::infinity(), "-inf"},
    DoubleCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

// A one-member tuple keeps its trailing comma. An empty set renders as set(), since {} would read
// as an empty object.
TEST(Groups, TuplesAndSets) {
  EXPECT_EQ(render_tuple({Json("E1"), Json("LAKE 1")}), "('E1', 'LAKE 1')");
  EXPECT_EQ(render_tuple({Json("E1")}), "('E1',)");
  EXPECT_EQ(render_tuple({}), "()");
  EXPECT_EQ(render_set({}), "set()");
  EXPECT_EQ(render_set({Json("a")}), "{'a'}");
}

// Keys go through the same quote choice as texts, so a key holding ' gets double quotes.
TEST(Mapping, KeysAreQuotedLikeTexts) {
  Json mapping = Json::object();
  mapping["O'Neil"] = 1;
  EXPECT_EQ(render(mapping), "{\"O'Neil\": 1}");
}

// A value nested far deeper than any door lets in still renders: the walk
// keeps its own stack and copies nothing.
TEST(DeepValues, RenderWithoutRecursion) {
  // Levels alternate, starting with an array around 1, so the outermost level (i = 99,999, odd) is
  // an object. The expected text is written from the outside in, using the same parity.
  constexpr std::size_t kLevels = 100'000;
  Json value = 1;
  for (std::size_t i = 0; i < kLevels; ++i) {
    Json outer = (i % 2 == 0) ? Json::array() : Json::object();
    if (outer.is_array()) {
      outer.push_back(std::move(value));
    } else {
      outer["a"] = std::move(value);
    }
    // Moving rather than copying keeps building 100,000 levels linear in time.
    value = std::move(outer);
  }
  std::string expected;
  for (std::size_t i = kLevels; i-- > 0;) expected += (i % 2 == 0) ? "[" : "{'a': ";
  expected += "1";
  for (std::size_t i = 0; i < kLevels; ++i) expected += (i % 2 == 0) ? "]" : "}";
  EXPECT_EQ(render(value), expected);
}

// Empty containers inside others render as [] and {}, and a float nested in an array keeps its
// fraction.
TEST(Containers, SeparateMembersAndKeepOrder) {
  const Json value = Json::parse(R"({"b": [1, [], {}, [2.0, "x"]], "a": {"c": null, "d": true}})");
  EXPECT_EQ(render(value), "{'b': [1, [], {}, [2.0, 'x']], 'a': {'c': None, 'd': True}}");
  EXPECT_EQ(render_tuple({Json::array({1, 2}), Json::object()}), "([1, 2], {})");
}

}  // namespace
}  // namespace tamsel
