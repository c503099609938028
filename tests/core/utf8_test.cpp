// Reading UTF-8 one unit at a time: every length, and the byte sequences
// that look like UTF-8 and are not.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace tamsel::testing {
namespace {

// One row of the table, read from offset 0. A valid row gives the decoded code point and its
// length. An invalid row gives its lead byte as the code point and a size of 1, so a reader moves
// past just that byte.
struct UnitCase {
  const char* name;
  std::string bytes;
  bool valid;
  char32_t code_point;  // the offending lead byte when not valid
  std::size_t size;
};

class Utf8Units : public ::testing::TestWithParam<UnitCase> {};

TEST_P(Utf8Units, ReadOneUnitOrTheOffendingByte) {
  const UnitCase& c = GetParam();
  const Utf8Unit unit = read_utf8_unit(c.bytes, 0);
  EXPECT_EQ(unit.valid, c.valid);
  EXPECT_EQ(unit.code_point, c.code_point);
  EXPECT_EQ(unit.size, c.size);
  // Every invalid row is wrong at its first byte, so the search reports offset 0. A valid row,
  // "ab" included, has no fault anywhere and gives npos.
  EXPECT_EQ(find_invalid_utf8(c.bytes), c.valid ? std::string::npos : 0U);
  if (c.valid) {
    std::string written;
    append_utf8(written, c.code_point);
    // Encoding the code point must give back exactly the bytes that were read; the substr leaves
    // out the trailing "b" of "ab".
    EXPECT_EQ(written, c.bytes.substr(0, c.size));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Units,
    ::testing::Values(UnitCase{"Ascii", "A", true, U'A', 1}, UnitCase{"TwoBytes", "\xC3\xAB", true, U'\u00EB', 2},
                      UnitCase{"ThreeBytes", "\xE2\x82\xAC", true, U'\u20AC', 3},
                      UnitCase{"FourBytes", "\xF0\x9F\x8E\xBF", true, U'\U0001F3BF', 4},
                      UnitCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", true, U'\U0010FFFF', 4},
                      UnitCase{"OnlyTheFirstUnit", "ab", true, U'a', 1},
                      UnitCase{"LoneContinuation", "\x80", false, 0x80, 1},
                      UnitCase{"OverlongTwoBytes", "\xC0\x80", false, 0xC0, 1},
                      UnitCase{"OverlongThreeBytes", "\xE0\x80\x80", false, 0xE0, 1},
                      UnitCase{"Surrogate", "\xED\xA0\x80", false, 0xED, 1},
                      UnitCase{"BeyondTheLastCodePoint", "\xF4\x90\x80\x80", false, 0xF4, 1},
                      UnitCase{"NoLeadAbove0xF4", "\xF5\x80\x80\x80", false, 0xF5, 1},
                      UnitCase{"CutShort", "\xE2\x82", false, 0xE2, 1},
                      UnitCase{"ContinuationMissing", "\xC3" "A", false, 0xC3, 1}),
    CaseName());

TEST(Utf8SequenceLength, FollowsTheLeadByte) {
  EXPECT_EQ(utf8_sequence_length('A'), 1U);
  EXPECT_EQ(utf8_sequence_length('\xC2'), 2U);
  EXPECT_EQ(utf8_sequence_length('\xEF'), 3U);
  EXPECT_EQ(utf8_sequence_length('\xF4'), 4U);
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could start only an overlong pair, and
  // 0xF5 upward would start a value past U+10FFFF.
  for (const char never_leads : {'\x80', '\xBF', '\xC0', '\xC1', '\xF5', '\xFF'}) {
    // The double cast prints 128 to 255 rather than a negative number where char is signed.
    EXPECT_EQ(utf8_sequence_length(never_leads), 0U) << static_cast<int>(static_cast<unsigned char>(never_leads));
  }
}

}  // namespace
}  // namespace tamsel::testing
