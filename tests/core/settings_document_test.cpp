/*
 * Tests save_settings_section, which replaces one top-level key of a JSON settings file by writing
 * the whole file anew beside it and renaming it over the original. It also tests
 * SettingsDocument::read, which refuses a file above MAX_FILE_BYTES without parsing it. Each test
 * runs in a temporary working directory. A file that is broken, not an object, undecodable or too
 * large raises an exception and stays byte for byte as it was.
 */
#include "core/settings_document.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::write_file;

constexpr const char* kFile = "tamselSettings.json";

// Keys with non-ASCII letters, so the saved text shows how such characters are written.
const Json kNames = Json::parse(R"({"Lefèvre": "Le fev ruh", "Östlund": "Ost lund"})");

// Gives the inode number, or 0 when stat fails. A file replaced by a new file gets a new inode,
// while a file rewritten in place keeps its old one.
ino_t file_identity(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 ? info.st_ino : 0;
}

class SaveSettingsSection : public ::testing::Test {
 protected:
  testing::TempWorkDir dir_;
};

TEST_F(SaveSettingsSection, KeepsEveryOtherKeyInItsPlaceAndReplacesTheFileWhole) {
  write_file(kFile, R"({"events": [{"eventId": "E1", "x": 58.0}], "pronunciations": {"Old": "old"}, "obs": {"port": 4455}})");
  const ino_t before = file_identity(kFile);
  save_settings_section(kFile, "pronunciations", kNames);
  EXPECT_EQ(read_file(kFile),
            "{\n    \"events\": [\n        {\n            \"eventId\": \"E1\",\n            \"x\": 58.0\n        }\n    ],\n"
            "    \"pronunciations\": {\n        \"Lef\\u00e8vre\": \"Le fev ruh\",\n        \"\\u00d6stlund\": \"Ost lund\"\n"
            "    },\n    \"obs\": {\n        \"port\": 4455\n    }\n}");
  // Written beside it and renamed over it, never rewritten in place.
  EXPECT_NE(file_identity(kFile), before);
  // Exactly one directory entry remains, so the file written beside the original does not survive
  // the save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST_F(SaveSettingsSection, ANewKeyGoesLast) {
  write_file(kFile, R"({"events": [], "speech": {"engine": "local"}})");
  save_settings_section(kFile, "pronunciations", Json::object());
  EXPECT_EQ(Json::parse(read_file(kFile)).dump(), R"({"events":[],"speech":{"engine":"local"},"pronunciations":{}})");
}

TEST_F(SaveSettingsSection, AMissingFileIsCreatedWithTheKeyAlone) {
  save_settings_section(kFile, "pronunciations", kNames);
  EXPECT_EQ(Json::parse(read_file(kFile)), Json({{"pronunciations", kNames}}));
}

TEST_F(SaveSettingsSection, AFileInTheAnsiCodePageIsReadAndWrittenBackAsAscii) {
  write_file(kFile, "{\"events\": [{\"lakeTarget\": \"Lac Lef\xe8vre\"}]}");
  save_settings_section(kFile, "pronunciations", kNames, 1252);
  EXPECT_THAT(read_file(kFile), HasSubstr("\"lakeTarget\": \"Lac Lef\\u00e8vre\""));
}

struct BrokenFile {
  const char* name;
  const char* content;
  const char* error;
};

// Reuses the temporary-directory fixture and adds the BrokenFile parameter.
class SaveSettingsSectionRefuses : public SaveSettingsSection, public ::testing::WithParamInterface<BrokenFile> {};

// Code page 0 rules out any fallback decoding, so the NotText row fails as non-UTF-8 at its first
// byte after the opening quote, position 7.
TEST_P(SaveSettingsSectionRefuses, AndLeavesTheFileAsItWas) {
  write_file(kFile, GetParam().content);
  try {
    save_settings_section(kFile, "pronunciations", kNames, 0);
    ADD_FAILURE() << "saved into a broken file";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
  }
  // Whether or not the exception came, the file must be unchanged.
  EXPECT_EQ(read_file(kFile), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveSettingsSectionRefuses,
    ::testing::Values(BrokenFile{"NotJson", R"({"events": [)", "parse error"},
                      BrokenFile{"NotAnObject", "[1, 2]", "does not hold a JSON object"},
                      BrokenFile{"NotText", "{\"a\": \"\xe8\"}", "'utf-8' codec can't decode byte at position 7"}),
    [](const auto& row) { return std::string(row.param.name); });

// A JSON object of small numbers, `size` bytes long.
std::string settings_of_size(std::size_t size) {
  // Appends "0, " while six more bytes still fit, then pads with spaces to size - 3 and closes
  // with "0]}", so the result is exactly size bytes. size must be larger than the head for the
  // result to stay JSON.
  const std::string head = R"({"events": [], "pad": [)";
  std::string text = head;
  while (text.size() + 6 <= size) text += "0, ";
  text.resize(size - 3, ' ');
  return text + "0]" + "}";
}

TEST_F(SaveSettingsSection, AFileAboveTheLimitIsRefusedUnreadAndLeftAsItWas) {
  const std::string at_limit = settings_of_size(SettingsDocument::MAX_FILE_BYTES);
  // Swapping the final } for " }" adds one byte, making the file MAX_FILE_BYTES + 1, which the
  // message gives as 4194305.
  write_file(kFile, at_limit.substr(0, at_limit.size() - 1) + " }");
  ASSERT_EQ(std::filesystem::file_size(kFile), SettingsDocument::MAX_FILE_BYTES + 1);
  const SettingsDocument too_large = SettingsDocument::read(kFile);
  EXPECT_EQ(too_large.reading(), SettingsDocument::Reading::too_large);
  EXPECT_EQ(too_large.problem(), "is larger than 4 MiB (4194305 bytes)");
  EXPECT_FALSE(too_large.holds_object());
  try {
    save_settings_section(kFile, "pronunciations", kNames);
    ADD_FAILURE() << "saved into a file above the limit";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "tamselSettings.json is larger than 4 MiB (4194305 bytes): it is left as it is");
  }
  EXPECT_EQ(std::filesystem::file_size(kFile), SettingsDocument::MAX_FILE_BYTES + 1);

  // A file of exactly MAX_FILE_BYTES is still read and parsed, so the limit is inclusive.
  write_file(kFile, at_limit);
  const SettingsDocument at_the_limit = SettingsDocument::read(kFile);
  EXPECT_TRUE(at_the_limit.holds_object()) << at_the_limit.error();
}

}  // namespace
}  // namespace tamsel
