/*
 * Checks hand_edited_text_to_utf8, which keeps bytes that are valid UTF-8 as they stand and
 * otherwise decodes them in the given code page. When neither reading works, it reports an error
 * that begins with a fixed phrase. One parameterized test runs over a table of DecodeCase rows.
 * Two further tests read a settings file through ProgramSettings::read with a code page, without
 * one, and, on builds other than Windows, with no code page argument at all, to show the same
 * conversion applies to settings.
 */
#include "core/platform_encoding.h"

#include <gtest/gtest.h>

#include "core/program_settings.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

// One row: the input bytes, the code page to try after UTF-8 (0 means none), and either the
// expected UTF-8 output or the text the error must begin with.
struct DecodeCase {
  const char* name;
  std::string bytes;
  unsigned code_page;
  const char* utf8;   // nullptr: not readable
  const char* error;  // the start of the error, when not readable
};

class HandEditedText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HandEditedText, ReadsUtf8AsItStandsAndOtherBytesInTheCodePage) {
  const DecodeCase& c = GetParam();
  // Seeded with a marker, so a read that reports success without writing the output fails the
  // comparison.
  std::string utf8 = "untouched";
  std::string error;
  const bool read = hand_edited_text_to_utf8(c.bytes, c.code_page, utf8, error);
  // The error is streamed so that a wrong verdict shows the converter's own reason.
  ASSERT_EQ(read, c.utf8 != nullptr) << error;
  if (read) {
    EXPECT_EQ(utf8, c.utf8);
  } else {
    // rfind from position 0 can only match at the start, so this checks that the error begins with
    // the expected text and leaves the rest of it free.
    EXPECT_EQ(error.rfind(c.error, 0), 0U) << error;
  }
}

// UTF-8 is tried first: the first row's bytes could also be read in code page 1252, yet they come
// back unchanged. With code page 0, UTF-8 is the only reading, so non-UTF-8 bytes fail with the
// codec-style message. The unknown code page 99999 fails with the general "neither UTF-8" message
// instead.
INSTANTIATE_TEST_SUITE_P(
    Texts, HandEditedText,
    ::testing::Values(
        // What today's editors write is taken as UTF-8 even where a code page could also read it.
        DecodeCase{"Utf8WithACodePage", "Lef\xc3\xa8vre \xc3\x96stlund", 1252, "Lef\xc3\xa8vre \xc3\x96stlund", nullptr},
        DecodeCase{"Utf8WithoutACodePage", "{\"lake\": \"Caf\xc3\xa9\"}", 0, "{\"lake\": \"Caf\xc3\xa9\"}", nullptr},
        DecodeCase{"Ascii", "plain", 1252, "plain", nullptr},
        DecodeCase{"WesternCodePage", "Lef\xe8vre \xd6stlund \x80", 1252,
                   "Lef\xc3\xa8vre \xc3\x96stlund \xe2\x82\xac", nullptr},
        DecodeCase{"CentralEuropeanCodePage", "\x8a\xe8" "ek", 1250, "\xc5\xa0\xc4\x8d" "ek", nullptr},
        DecodeCase{"CyrillicCodePage", "\xc8\xe2\xe0\xed", 1251, "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", nullptr},
        DecodeCase{"NoCodePageToTry", "Caf\xe9", 0, nullptr, "'utf-8' codec can't decode byte at position 3"},
        DecodeCase{"JapaneseCodePage", "\x83\x8c\x83\x43\x83\x4e", 932, "\xe3\x83\xac\xe3\x82\xa4\xe3\x82\xaf", nullptr},
        // A lead byte with nothing after it is no character in a double-byte code page.
        DecodeCase{"CutCharacterInTheCodePage", "A\x83", 932, nullptr,
                   "the text is neither UTF-8 (byte at position 1) nor text of code page 932"},
        DecodeCase{"UnknownCodePage", "Caf\xe9", 99999, nullptr, "the text is neither UTF-8"}),
    testing::CaseName());

// With code page 1252, the non-UTF-8 byte in the host value is decoded. With 0, the same file
// cannot be read, the section comes back empty, and a console line says the file holds no JSON
// object. Stdout is captured across both reads so that line can be searched.
TEST(SettingsSectionEncoding, AFileInTheCodePageIsReadWhenOneIsGiven) {
  testing::TempWorkDir dir;
  testing::write_file(SETTINGS_FILE, "{\"obs\": {\"host\": \"Caf\xe9\"}}");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ProgramSettings::read(SETTINGS_FILE, 1252).section("obs").values.dump(), "{\"host\":\"Caf\xc3\xa9\"}");
  EXPECT_EQ(ProgramSettings::read(SETTINGS_FILE, 0).section("obs").values.dump(), "{}");
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("does not hold a JSON object"), std::string::npos) << console;
}

#ifndef _WIN32
// With no code page argument, a build other than Windows still reads this file. usable() holds,
// and the host matches the code page 1252 reading in the test above.
TEST(SettingsSectionEncoding, AWindows1252FileIsReadOnLinuxToo) {
  testing::TempWorkDir dir;
  testing::write_file(SETTINGS_FILE, "{\"obs\": {\"host\": \"Caf\xe9\"}}");
  const ProgramSettings settings = ProgramSettings::read(SETTINGS_FILE);
  EXPECT_TRUE(settings.usable());
  EXPECT_EQ(settings.section("obs").values.dump(), "{\"host\":\"Caf\xc3\xa9\"}");
}
#endif

}  // namespace
}  // namespace tamsel
