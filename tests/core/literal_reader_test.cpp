/*
 * Tests read_literal, which turns one line written in a Python-like literal style into a Json
 * value. That style has single- or double-quoted texts, None, True and False, tuples and trailing
 * commas. The file also tests read_number_literal. Accepted lines must equal their JSON
 * counterpart both as values and as dumped text. Malformed lines must throw a LiteralError with an
 * exact message that ends in a 1-based column. Nesting shares MAX_JSON_DEPTH with the JSON parser,
 * and one round trip checks that read_literal reads back whatever render writes.
 */
#include "core/literal_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "core/json_input.h"
#include "core/render.h"
#include "support/hostile_json.h"

namespace tamsel {
namespace {

// Pairs an input line with the expected value, which Json::parse reads from the json field.
struct AcceptedCase {
  const char* line;
  const char* json;  // the value, written as JSON
};

class AcceptedLine : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedLine, ReadsTheValue) {
  const Json value = read_literal(GetParam().line);
  const Json expected = Json::parse(GetParam().json);
  EXPECT_EQ(value, expected);
  EXPECT_EQ(value.dump(), expected.dump());  // 2 and 2.0 stay apart, and so does key order
}

// A repeated key keeps the place where it first appeared and takes the last value: 'a' then 'b'
// then 'a' gives {"a": 3, "b": 2}. Round brackets make an array only when a comma is inside, so
// "(1)" is just 1 but "(1,)" is [1].
INSTANTIATE_TEST_SUITE_P(Values, AcceptedLine, ::testing::Values(
    AcceptedCase{"{}", "{}"},
    AcceptedCase{"{'a': 1, 'b': 2,}", R"({"a": 1, "b": 2})"},
    AcceptedCase{"{'b': 1, 'a': 2}", R"({"b": 1, "a": 2})"},
    AcceptedCase{"{'a': 1, 'b': 2, 'a': 3}", R"({"a": 3, "b": 2})"},
    AcceptedCase{"[]", "[]"},
    AcceptedCase{"[1, 'x', None, True, False,]", R"([1, "x", null, true, false])"},
    AcceptedCase{"()", "[]"},
    AcceptedCase{"(1,)", "[1]"},
    AcceptedCase{"(1, 2)", "[1, 2]"},
    AcceptedCase{"(1, 2,)", "[1, 2]"},
    AcceptedCase{"(1)", "1"},
    AcceptedCase{"(('E1', 'LAKE 1'),)", R"([["E1", "LAKE 1"]])"},
    AcceptedCase{"{'a': [{'b': ({'c': []},)}]}", R"({"a": [{"b": [{"c": []}]}]})"},
    AcceptedCase{" \t{ 'a' :\t[ 1 , 2 ] } ", R"({"a": [1, 2]})"},
    AcceptedCase{R"({"a": [1, 2.5, "x"]})", R"({"a": [1, 2.5, "x"]})"}));  // JSON without true/false/null

INSTANTIATE_TEST_SUITE_P(Texts, AcceptedLine, ::testing::Values(
    AcceptedCase{"\"O'Neil\"", R"("O'Neil")"},
    AcceptedCase{"'say \"hi\"'", R"("say \"hi\"")"},
    AcceptedCase{R"('It\'s')", R"("It's")"},
    AcceptedCase{R"("a\"b")", R"("a\"b")"},
    AcceptedCase{R"('a\\b')", R"("a\\b")"},
    AcceptedCase{R"('\n\r\t')", R"("\n\r\t")"},
    AcceptedCase{R"('\xa0\xe9')", R"("\u00a0\u00e9")"},
    AcceptedCase{R"('\u0141')", R"("\u0141")"},
    AcceptedCase{R"('\U0001f3bf')", R"("\ud83c\udfbf")"},
    AcceptedCase{"'Zoë 🎿'", R"("Zoë 🎿")"},
    AcceptedCase{"''", R"("")"}));

// A leading plus, leading zeros, "5." and ".5" are accepted. A fraction or exponent gives a
// floating value, so 1e3 reads as 1000.0. 18446744073709551615, the largest unsigned 64-bit value,
// stays an integer. One digit more overflows it and becomes the float 1e20.
INSTANTIATE_TEST_SUITE_P(Numbers, AcceptedLine, ::testing::Values(
    AcceptedCase{"58", "58"},
    AcceptedCase{"-3", "-3"},
    AcceptedCase{"+7", "7"},
    AcceptedCase{"007", "7"},
    AcceptedCase{"58.0", "58.0"},
    AcceptedCase{"11.25", "11.25"},
    AcceptedCase{"5.", "5.0"},
    AcceptedCase{".5", "0.5"},
    AcceptedCase{"-.5e-3", "-0.0005"},
    AcceptedCase{"1e3", "1000.0"},
    AcceptedCase{"2E+2", "200.0"},
    AcceptedCase{"18446744073709551615", "18446744073709551615"},
    AcceptedCase{"99999999999999999999", "1e20"}));

// A full pass message as it appears in a recorded line. Bare numbers must come out as integers and
// quoted ones as texts, and keys must keep the order written.
TEST(LiteralReader, ReadsTheRecordedPassLine) {
  const Json message = read_literal(
      "{'event': 'EXCHANGE', 'target': 'KolbreckANN', 'zel_message': 'pass_data', 'zel_payload': {'athleteName': "
      "'Doe, John', 'passNumber': 3, 'speed': '58', 'rope': '11.25', 'athleteEvent': 'Slalom', 'round': 1, "
      "'athleteDivision': 'M3'}}");
  // Four top-level keys: event, target, zel_message and zel_payload.
  ASSERT_EQ(message.size(), 4u);
  EXPECT_EQ(message.begin().key(), "event");
  const Json& payload = message.at("zel_payload");
  ASSERT_EQ(payload.size(), 7u);
  std::vector<std::string> keys;
  // Collects keys in iteration order, so the check below fails if reading reorders them.
  for (const auto& item : payload.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"athleteName", "passNumber", "speed", "rope", "athleteEvent", "round",
                                            "athleteDivision"}));
  EXPECT_TRUE(payload.at("passNumber").is_number_integer());
  EXPECT_TRUE(payload.at("round").is_number_integer());
  EXPECT_TRUE(payload.at("speed").is_string());
  EXPECT_TRUE(payload.at("rope").is_string());
}

// What the log lines render, the reader reads back unchanged.
TEST(LiteralReader, ReadsBackWhatRenderWrites) {
  const Json value = Json::parse(
      R"({"name": "O'Neil \"Ace\"", "tab": "a\tb\u00a0\u2028", "n": [0, -1, 2.5, 1e+16, 2.5e-07, 0.1],
          "nested": {"x": [true, false, null, {}], "y": []}, "emoji": "🎿", "ctl": "\u0001\u007f"})");
  // The value mixes both quote kinds, tabs, a non-breaking space, U+2028, control bytes and floats
  // that print with exponents, all of which render must escape in a form read_literal accepts.
  EXPECT_EQ(read_literal(render(value)), value);
}

// description is the whole what() text, column included.
struct MalformedCase {
  const char* line;
  const char* description;
};

class MalformedLine : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, FailsWithADescription) {
  try {
    const Json value = read_literal(GetParam().line);
    FAIL() << "read " << value.dump();
  } catch (const LiteralError& failure) {
    // STREQ makes any change to wording or column count fail.
    EXPECT_STREQ(failure.what(), GetParam().description);
  }
}

// Columns count bytes from 1. For "{'a': true}", the t of true sits at column 7, and JSON's
// lower-case words are refused because only None, True and False are known. "'abc" reports column
// 5, one past the last byte, and a leading byte-order mark is refused at column 1.
INSTANTIATE_TEST_SUITE_P(Lines, MalformedLine, ::testing::Values(
    MalformedCase{"", "empty line at column 1"},
    MalformedCase{"{'a': true}", "unknown word 'true' at column 7"},
    MalformedCase{"[false]", "unknown word 'false' at column 2"},
    MalformedCase{"null", "unknown word 'null' at column 1"},
    MalformedCase{"TRUE", "unknown word 'TRUE' at column 1"},
    MalformedCase{"{'a': 1} x", "unexpected text after the value at column 10"},
    MalformedCase{"{'a': 1}}", "unexpected text after the value at column 9"},
    MalformedCase{"{'a': 1}{'b': 2}", "unexpected text after the value at column 9"},
    MalformedCase{"\xEF\xBB\xBF{'a': 1}", "unexpected character at column 1"},
    MalformedCase{"{'a' 1}", "':' expected at column 6"},
    MalformedCase{"{'a': 1 'b': 2}", "',' or '}' expected at column 9"},
    MalformedCase{"{'a': 1", "',' or '}' expected at column 8"},
    MalformedCase{"{1: 'a'}", "a mapping key must be a text at column 2"},
    MalformedCase{"{,}", "unexpected character at column 2"},
    MalformedCase{"[1 2]", "',' or ']' expected at column 4"},
    MalformedCase{"[1,,]", "unexpected character at column 4"},
    MalformedCase{"(1 2)", "',' or ')' expected at column 4"},
    MalformedCase{"(,)", "unexpected character at column 2"},
    MalformedCase{"'abc", "text not closed at column 5"},
    MalformedCase{"'a\\qb'", "unknown escape at column 3"},
    MalformedCase{"'\\x4'", "hex digits expected at column 4"},
    MalformedCase{"'\\u12'", "hex digits missing at column 4"},
    MalformedCase{"'\\ud800'", "not a Unicode character at column 4"},
    MalformedCase{"'\\U00110000'", "not a Unicode character at column 4"},
    MalformedCase{"'a\xff'", "invalid UTF-8 at column 3"},
    MalformedCase{"1.2.3", "unexpected character in a number at column 4"},
    MalformedCase{"1e", "number expected at column 1"},
    MalformedCase{"--5", "number expected at column 1"},
    MalformedCase{"1e999", "number out of range at column 1"},
    MalformedCase{"12abc", "unexpected character in a number at column 3"},
    MalformedCase{"{'a': 1, 'b': {'c': [1, 2, 3, x]}}", "unknown word 'x' at column 31"}));

// Test-file lines pass the same nesting limit as JSON from outside.
TEST(LiteralReader, RefusesNestingDeeperThanTheJsonLimit) {
  // The depth limit is the one shared with the JSON parser, not a separate one.
  const std::size_t limit = MAX_JSON_DEPTH;
  // The tuple shape closes with ",)" because "(x)" without a comma is no tuple and reads as its
  // content.
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{'a': ", "}"}, std::pair{"(", ",)"}}) {
    EXPECT_NO_THROW(read_literal(testing::nested(limit, open, close))) << open;
    try {
      (void)read_literal(testing::nested(limit + 1, open, close));
      ADD_FAILURE() << "read " << limit + 1 << " levels of " << open;
    } catch (const LiteralError& failure) {
      // Only the start of the message is fixed, since the column depends on the shape.
      EXPECT_THAT(failure.what(), ::testing::StartsWith("nested deeper than 500 levels at column "));
    }
  }
  EXPECT_THROW(read_literal(std::string(200'000, '[')), LiteralError);
}

// read_number_literal answers std::nullopt instead of throwing. It accepts a text only if the
// whole text is one number with no spaces around it.
TEST(NumberLiteral, ReadsOneNumberAndNothingElse) {
  EXPECT_EQ(read_number_literal("58"), Json(58));
  EXPECT_EQ(read_number_literal("-54.5"), Json(-54.5));
  // An exponent makes the value floating, so "5.8e1" equals Json(58.0).
  EXPECT_EQ(read_number_literal("5.8e1"), Json(58.0));
  // Spaces, signs apart from the digits, inf, nan, hex, digit separators and words are each
  // refused.
  for (const char* text : {"", " 58", "58 ", "5 8", "- 5", "inf", "nan", "0x1f", "1_000", "True"}) {
    EXPECT_EQ(read_number_literal(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace tamsel
