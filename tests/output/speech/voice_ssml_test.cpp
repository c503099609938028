// Texts made fit for SSML, and their pieces for the read-aloud service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "output/speech/voice_ssml.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;

// One case: the raw text handed to ssml_text and the exact string it must return.
struct TextCase {
  const char* text;
  const char* ssml;
};

class SsmlTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SsmlTextTest, IsEscapedAndCleaned) { EXPECT_EQ(ssml_text(GetParam().text), GetParam().ssml); }

// The five XML special characters become entities, and the control bytes 0x07, 0x08 and 0x1b each
// become a blank. Tab, line feed and carriage return are kept. A lone invalid byte becomes U+FFFD,
// three bytes in UTF-8, while valid two-byte UTF-8 passes through unchanged, and an empty text
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, SsmlTextTest,
    ::testing::Values(TextCase{"Jane Doe, 58 km/h", "Jane Doe, 58 km/h"},
                      TextCase{"Tom & Jerry <b>", "Tom &amp; Jerry &lt;b&gt;"},
                      TextCase{"O'Neil said \"go\"", "O&apos;Neil said &quot;go&quot;"},
                      TextCase{"bell\x07" "bs\x08" "esc\x1b" "end", "bell bs esc end"},
                      TextCase{"tab\tline\ncr\r", "tab\tline\ncr\r"},
                      TextCase{"bad \xff byte", "bad \xef\xbf\xbd byte"},
                      TextCase{"Zo\xc3\xab M\xc3\xbcller", "Zo\xc3\xab M\xc3\xbcller"},
                      TextCase{"", ""}));

struct LocaleCase {
  const char* voice;
  const char* locale;
};

class VoiceLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(VoiceLocaleTest, IsTheVoicesLanguageAndRegion) { EXPECT_EQ(voice_locale(GetParam().voice), GetParam().locale); }

// A short name gives its first two dash-separated fields, a long name gives the locale inside its
// parentheses, and a bare name such as "Aria" falls back to en-US.
INSTANTIATE_TEST_SUITE_P(Voices, VoiceLocaleTest,
                         ::testing::Values(LocaleCase{"en-US-AriaNeural", "en-US"},
                                           LocaleCase{"de-DE-KatjaNeural", "de-DE"},
                                           LocaleCase{"Microsoft Server Speech Text to Speech Voice (en-GB, SoniaNeural)",
                                                      "en-GB"},
                                           LocaleCase{"Aria", "en-US"}));

// Concatenates the pieces in order, so comparing the result with the input shows that no byte was
// lost, repeated or moved.
std::string joined(const std::vector<std::string>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

TEST(SsmlPieces, AShortTextIsOnePieceAndAnEmptyOneToo) {
  EXPECT_THAT(split_ssml_text("In the next pass", 4096), ElementsAre("In the next pass"));
  // An empty text still yields one empty piece, not an empty list.
  EXPECT_THAT(split_ssml_text("", 4096), ElementsAre(""));
}

TEST(SsmlPieces, CutsAfterABlankOrLineFeed) {
  // The text is 11 bytes and the limit is 9. The last break within the limit is the line feed
  // after 8 bytes, and it stays at the end of the first piece.
  EXPECT_THAT(split_ssml_text("aaa bbb\nccc", 9), ElementsAre("aaa bbb\n", "ccc"));
}

// With a limit of 3, "ab" plus the two-byte ü would make 4 bytes, so the cut falls before ü. The ü
// and "c" then fill 3 bytes exactly, leaving "d".
TEST(SsmlPieces, NeverCutsInsideACharacterOrAnEntity) {
  // "ü" is two bytes; "&amp;" is one character.
  EXPECT_THAT(split_ssml_text("ab\xc3\xbc" "cd", 3), ElementsAre("ab", "\xc3\xbc" "c", "d"));
  // "ab&am" would split the entity, so the cut falls before '&', and "&amp;" alone is exactly the
  // 5-byte limit.
  EXPECT_THAT(split_ssml_text("ab&amp;cd", 5), ElementsAre("ab", "&amp;", "cd"));
  // An entity longer than the limit is kept whole, so this 5-byte piece exceeds the limit of 2.
  EXPECT_THAT(split_ssml_text("&amp;", 2), ElementsAre("&amp;"));
}

TEST(SsmlPieces, ALongTextKeepsEveryByteInPiecesWithinTheLimit) {
  std::string text;
  // Each repeat is 11 bytes, so the text is 22000 bytes, well above one 4096-byte piece.
  for (int i = 0; i < 2000; ++i) text += "Zo\xc3\xab &amp; ";
  const auto pieces = split_ssml_text(text, 4096);
  EXPECT_GT(pieces.size(), 1u);
  for (const auto& piece : pieces) EXPECT_LE(piece.size(), 4096u);
  EXPECT_EQ(joined(pieces), text);
}

}  // namespace
}  // namespace tamsel::testing
