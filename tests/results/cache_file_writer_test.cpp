#include "core/cache_file_writer.h"

#include <gtest/gtest.h>

#include "results_fixture.h"

namespace tamsel {
namespace {

// `text` with each "|" turned into the platform's line end.
std::string with_line_ends(std::string_view text) {
  // For example, "{|}" becomes "{", kCacheFileLineEnd and "}".
  std::string out;
  for (const char c : text) {
    if (c == '|') {
      out += kCacheFileLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

struct WriterCase {
  const char* json;
  const char* bytes;  // "|" stands for a line end
};

// No folder is needed here: cache_file_bytes only turns a value into text.
class CacheFileBytes : public ::testing::TestWithParam<WriterCase> {};

TEST_P(CacheFileBytes, WritesTheFileForm) {
  EXPECT_EQ(cache_file_bytes(Json::parse(GetParam().json)), with_line_ends(GetParam().bytes));
}

// "{}" alone stays on one line, and so do empty containers nested inside others.
INSTANTIATE_TEST_SUITE_P(Examples, CacheFileBytes, ::testing::Values(
    WriterCase{R"({"Slalom": {"1": {"M3": {"Doe, John": 105.0}}}})",
               R"({|    "Slalom": {|        "1": {|            "M3": {|                "Doe, John": 105.0|            }|        }|    }|})"},
    WriterCase{R"({"M3": ["Doe, John", "Roe, Jane"], "W2": []})",
               R"({|    "M3": [|        "Doe, John",|        "Roe, Jane"|    ],|    "W2": []|})"},
    WriterCase{"{}", "{}"},
    WriterCase{R"({"a": {}, "b": [], "c": [[], {}]})", R"({|    "a": {},|    "b": [],|    "c": [|        [],|        {}|    ]|})"},
    WriterCase{R"({"z": 1, "a": 2})", R"({|    "z": 1,|    "a": 2|})"}));  // insertion order, not sorted

// Numbers keep their kind: the double 105.0 keeps its ".0", whole numbers stay whole, large
// doubles take a signed exponent, -0.0 keeps its sign, and the largest unsigned 64-bit value is
// written exactly.
INSTANTIATE_TEST_SUITE_P(Scalars, CacheFileBytes, ::testing::Values(
    WriterCase{"105.0", "105.0"},
    WriterCase{"90.6", "90.6"},
    WriterCase{"6.200000000000003", "6.200000000000003"},
    WriterCase{"1e16", "1e+16"},
    WriterCase{"7e22", "7e+22"},
    WriterCase{"0.0001", "0.0001"},
    WriterCase{"-0.0", "-0.0"},
    WriterCase{"105", "105"},
    WriterCase{"-3", "-3"},
    WriterCase{"18446744073709551615", "18446744073709551615"},
    WriterCase{"true", "true"},
    WriterCase{"null", "null"}));

// A character beyond U+FFFF becomes a surrogate pair, control characters and U+007F are escaped,
// and "/" is left as it is.
INSTANTIATE_TEST_SUITE_P(Texts, CacheFileBytes, ::testing::Values(
    WriterCase{R"("Doe, John")", R"("Doe, John")"},
    WriterCase{R"("Zoë Ångström")", R"("Zo\u00eb \u00c5ngstr\u00f6m")"},
    WriterCase{R"("Łukasz")", R"("\u0141ukasz")"},
    WriterCase{R"("🎿")", R"("\ud83c\udfbf")"},
    WriterCase{R"("a\"b\\c/d")", R"("a\"b\\c/d")"},
    WriterCase{R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
    WriterCase{R"("\u0001\u001f\u007f")", R"("\u0001\u001f\u007f")"},
    WriterCase{R"("\u00a0\u2028\ufeff")", R"("\u00a0\u2028\ufeff")"}));

TEST(CacheFileBytesForm, IsPureAsciiAndReadsBackEqual) {
  const Json value = Json::parse(R"({"Zoë": [1, 2.5, "Renée 🎿", {"x": null, "y": false}], "": 0.1})");
  const std::string bytes = cache_file_bytes(value);
  // Every byte is below 0x80, so the file is ASCII whatever the names hold.
  for (const char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // Reading the bytes back gives the same value, including the empty key and 0.1.
  EXPECT_EQ(Json::parse(bytes), value);
  EXPECT_NE(bytes.back(), '\n');
}

TEST(CacheFileBytesForm, TextThatIsNotUtf8BecomesTheReplacementCharacter) {
  // The byte that is not UTF-8 is written as the escaped replacement character U+FFFD, and the
  // rest of the text is kept.
  EXPECT_EQ(cache_file_bytes(Json(std::string("a\xff" "b"))), R"("a\ufffdb")");
}

class SaveCacheFile : public testing::ResultsTest {};

TEST_F(SaveCacheFile, ReplacesTheFileWhole) {
  std::string error;
  // A longer file is saved first so that a shorter second save would show any leftover tail.
  ASSERT_TRUE(save_cache_file("x.json", Json::parse(R"({"a": [1, 2, 3]})"), error)) << error;
  ASSERT_TRUE(save_cache_file("x.json", Json::object(), error)) << error;
  // Only "{}" remains, and no temporary file stays beside it.
  EXPECT_EQ(testing::read_file("x.json"), "{}");
  EXPECT_EQ(files(), std::set<std::string>{"x.json"});
}

TEST_F(SaveCacheFile, FailureIsReportedAndLeavesNothing) {
  std::string error;
  // The folder does not exist, so the save fails; the error names the path and no temporary file
  // is left.
  EXPECT_FALSE(save_cache_file("missing-folder/x.json", Json::object(), error));
  EXPECT_NE(error.find("missing-folder"), std::string::npos) << error;
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace tamsel
