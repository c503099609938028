/*
 * Checks that Pronunciations replaces each listed written form with its spoken form only where it
 * stands as a whole word, in any letter case, preferring the longer of overlapping forms and
 * leaving every other byte as it was. It also checks that an empty list and entries with an empty
 * written form change nothing, and that a copy outlives its source. Finally it reads a JSON
 * settings section in order, skips non-text values with a console line, and writes the same
 * section back.
 */
#include "output/speech/pronunciations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tamsel {
namespace {

using ::testing::HasSubstr;

// Van and Van Dyk overlap so the longest-form case can show the two-word entry winning; the other
// names start with or contain multi-byte letters to test case folding beyond ASCII.
const std::vector<Pronunciation> kNames = {{"Lef\xc3\xa8vre", "Le fev ruh"},
                                           {"\xc3\x96stlund", "Ost lund"},
                                           {"Van", "Fan"},
                                           {"Van Dyk", "Fan Dike"}};

struct ApplyCase {
  const char* name;
  const char* text;
  const char* spoken;
};

class PronunciationsApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(PronunciationsApply, ReplacesWholeWordsWhateverTheirCase) {
  EXPECT_EQ(Pronunciations(kNames).apply(GetParam().text), GetParam().spoken);
}

// In LongestFormFirst, Van Dyke is not Van Dyk as a whole word because an e follows, so only Van
// becomes Fan; in InsideLongerWords a letter or digit touching a name blocks it, while brackets,
// hyphens and punctuation count as word edges. NotUtf8 expects the whole text back unchanged, the
// valid name included.
INSTANTIATE_TEST_SUITE_P(
    Texts, PronunciationsApply,
    ::testing::Values(
        ApplyCase{"AsWritten", "Next skier is Anna Lef\xc3\xa8vre, speed 55", "Next skier is Anna Le fev ruh, speed 55"},
        ApplyCase{"UpperCase", "ANNA LEF\xc3\x88VRE SCORED", "ANNA Le fev ruh SCORED"},
        ApplyCase{"LowerCaseAndTwice", "lef\xc3\xa8vre and \xc3\xb6stlund, then \xc3\x96STLUND",
                  "Le fev ruh and Ost lund, then Ost lund"},
        ApplyCase{"InsideLongerWords", "Lef\xc3\xa8vres B\xc3\x96stlund \xc3\x96stlunder Lef\xc3\xa8vre2 Vanessa",
                  "Lef\xc3\xa8vres B\xc3\x96stlund \xc3\x96stlunder Lef\xc3\xa8vre2 Vanessa"},
        ApplyCase{"BesidePunctuation", "(Lef\xc3\xa8vre) Smith-\xc3\x96stlund. Van!", "(Le fev ruh) Smith-Ost lund. Fan!"},
        ApplyCase{"LongestFormFirst", "Jan Van Dyk and Van Dyke and Van", "Jan Fan Dike and Fan Dyke and Fan"},
        ApplyCase{"EverythingElseByteForByte", "\xf0\x9f\x8e\x99\xef\xb8\x8f  Lef\xc3\xa8vre \t at 58.0  ",
                  "\xf0\x9f\x8e\x99\xef\xb8\x8f  Le fev ruh \t at 58.0  "},
        ApplyCase{"NothingToReplace", "In the next pass, here at Kolbreck Lake will be,",
                  "In the next pass, here at Kolbreck Lake will be,"},
        ApplyCase{"Empty", "", ""},
        ApplyCase{"NotUtf8", "Lef\xc3\xa8vre \xff", "Lef\xc3\xa8vre \xff"}),
    testing::CaseName());

TEST(Pronunciations, AnEmptyListChangesNothing) {
  EXPECT_EQ(Pronunciations().apply("Lef\xc3\xa8vre"), "Lef\xc3\xa8vre");
  // An entry whose written form is empty is dropped, leaving the list empty.
  EXPECT_TRUE(Pronunciations(std::vector<Pronunciation>{{"", "nothing"}}).empty());
}

TEST(Pronunciations, ACopyReplacesLikeTheOriginal) {
  // The original is freed before the copy is used, so the copy must hold its own entries.
  const auto* original = new Pronunciations(kNames);
  const Pronunciations copy = *original;
  delete original;
  EXPECT_EQ(copy.apply("Van Dyk"), "Fan Dike");
}

TEST(PronunciationsSettings, ReadsTextsInOrderAndLeavesOutOthersWithAConsoleLine) {
  const Json section = Json::parse(R"({"Lefèvre": "Le fev ruh", "Bad": 5, "Östlund": "Ost lund"})");
  ::testing::internal::CaptureStdout();
  const Pronunciations read = Pronunciations::from_settings(section);
  const std::string console = ::testing::internal::GetCapturedStdout();
  // Entries keep the order they have in the JSON text, and Bad is left out.
  EXPECT_EQ(read.entries(), (std::vector<Pronunciation>{{"Lef\xc3\xa8vre", "Le fev ruh"}, {"\xc3\x96stlund", "Ost lund"}}));
  EXPECT_THAT(console, HasSubstr("Pronunciation of 'Bad' is not a text: it is left out"));
  EXPECT_EQ(read.to_settings().dump(), R"({"Lefèvre":"Le fev ruh","Östlund":"Ost lund"})");
  // A section that is an array rather than an object yields no entries.
  EXPECT_TRUE(Pronunciations::from_settings(Json::array()).empty());
}

}  // namespace
}  // namespace tamsel
