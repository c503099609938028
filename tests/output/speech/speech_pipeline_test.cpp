// One announcement at a time through speak(): rendering, the file wait,
// playback, the fallback voice and the rotation of announcement files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "output/speech/speech_pipeline.h"
#include "speech_doubles.h"
#include "support/case_name.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAreArray;

// One parameterised run of speak(): its name becomes the test name through CaseName, and
// with_fallback adds a second engine.
struct SpeakCase {
  const char* name;
  bool with_fallback;
  std::vector<std::string> texts;
  // Events and lines in order; announcement paths show as #1, #2, ...
  std::vector<std::string> expected;
  // The announcement files left at the end.
  std::vector<std::string> files_left;
};

class SpeakTest : public ::testing::TestWithParam<SpeakCase> {
 protected:
  // Each path as #n in the order first seen.
  std::vector<std::string> numbered(const std::vector<std::string>& events) {
    // The folder with the platform's separator at its end.
    const std::string folder = (dir_.path() / "").string();
    // Every regex metacharacter in the folder text gets a backslash put in front of it ("$&" is
    // the whole match). A Windows folder such as "C:\Temp\" therefore matches literally, and so do
    // dots. The folder is followed by the prefix, 32 hex digits and ".mp3".
    const std::regex path_pattern(std::regex_replace(folder, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                  ANNOUNCEMENT_FILE_PREFIX + "[0-9a-f]{32}\\.mp3");
    std::vector<std::string> result;
    for (const std::string& event : events) {
      std::string rewritten;
      std::string rest = event;
      std::smatch match;
      // Replaces each path found in the event with its number and keeps the text between the
      // matches; rest always holds the part not yet scanned.
      while (std::regex_search(rest, match, path_pattern)) {
        rewritten += match.prefix().str() + number_of(match.str());
        rest = match.suffix().str();
      }
      result.push_back(rewritten + rest);
    }
    return result;
  }

  // The candidate number is one more than the count of paths seen so far. emplace inserts nothing
  // for a known path and returns its existing number. A first path therefore gets #1, the same
  // path seen again stays #1, and the next new path gets #2.
  std::string number_of(const std::string& path) {
    // Appended rather than "#" + ..., which GCC 12 at -O3 takes for an overlapping copy.
    std::string number = "#";
    number += std::to_string(numbers_.size() + 1);
    const auto [at, added] = numbers_.emplace(path, std::move(number));
    return at->second;
  }

  // Uses the same map as the events, so a file whose path appeared in the log keeps that number,
  // and the result is sorted for a stable comparison.
  std::vector<std::string> files_left() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (starts_with(entry.path().filename().string(), ANNOUNCEMENT_FILE_PREFIX))
        files.push_back(number_of(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
  }

  TempWorkDir dir_;
  EventLog log_;
  std::map<std::string, std::string> numbers_;
};

// The pipeline lives in an inner scope so that its destructor has run before the events and the
// remaining files are checked.
TEST_P(SpeakTest, SpeaksEachTextAndKeepsOnlyTheLastFile) {
  const SpeakCase& c = GetParam();
  {
    SpeechParts parts;
    parts.engine = std::make_unique<ScriptedEngine>(log_, "neural");
    // This fallback refuses only texts starting with "failtoo". "fail offline" therefore succeeds
    // on it, while "failtoo" fails on both voices.
    if (c.with_fallback) parts.fallback = std::make_unique<ScriptedEngine>(log_, "local", "failtoo");
    parts.player = std::make_unique<ScriptedPlayer>(log_, dir_.path());
    parts.directory = dir_.path();
    // Bounds how long speak() waits for an announcement file; the "ghost" case, which never gets a
    // file, ends after this wait with its timeout line.
    parts.file_wait = std::chrono::milliseconds(200);
    parts.lines = log_.lines();
    SpeechPipeline pipeline(std::move(parts));
    for (const std::string& text : c.texts) pipeline.speak(text);
  }
  EXPECT_THAT(numbered(log_.events()), ElementsAreArray(c.expected));
  EXPECT_THAT(files_left(), ElementsAreArray(c.files_left));
}

// The render event of text "A" with the default voice, shared by several cases.
const std::string A = "neural renders A as en-US-AriaNeural";
// After its failure the chosen voice rests, and the fallback speaks the next texts at once.
const std::string SET_ASIDE = "log The online voice failed and is set aside for 60 s: the fallback voice speaks until then";

// In the first case, A plays with one file present. B plays with two, since #1 is still there. C
// also plays with two, because #1 is gone by then and #2 and #3 exist, and only #3 is left at the
// end. A refused text logs no path, so B gets #2. "ghost" logs #2 but no file appears, so it is
// neither played nor rotated; B becomes #3 and plays beside #1. "bad sound" is rotated despite the
// playback failure.
INSTANTIATE_TEST_SUITE_P(
    Speech, SpeakTest,
    ::testing::Values(
        SpeakCase{"the_first_deletes_nothing_and_each_later_one_deletes_the_one_before",
                  false,
                  {"A", "B", "C"},
                  {"log speak() entered on thread MainThread: 'A'", A, "log #1", "play A with files 1", "played A",
                   "log speak() entered on thread MainThread: 'B'", "neural renders B as en-US-AriaNeural", "log #2",
                   "play B with files 2", "played B", "log speak() entered on thread MainThread: 'C'",
                   "neural renders C as en-US-AriaNeural", "log #3", "play C with files 2", "played C"},
                  {"#3"}},
        SpeakCase{"a_refused_text_prints_the_failure_and_touches_no_file",
                  false,
                  {"A", "fail now", "B"},
                  {"log speak() entered on thread MainThread: 'A'", A, "log #1", "play A with files 1", "played A",
                   "log speak() entered on thread MainThread: 'fail now'", "neural renders fail now as en-US-AriaNeural",
                   "console TTS generation failed: neural refused fail now",
                   "log speak() entered on thread MainThread: 'B'", "neural renders B as en-US-AriaNeural", "log #2",
                   "play B with files 2", "played B"},
                  {"#2"}},
        SpeakCase{"a_file_that_never_appears_is_not_played_and_rotates_nothing",
                  false,
                  {"A", "ghost", "B"},
                  {"log speak() entered on thread MainThread: 'A'", A, "log #1", "play A with files 1", "played A",
                   "log speak() entered on thread MainThread: 'ghost'", "neural renders ghost as en-US-AriaNeural",
                   "log #2", "log Timed out waiting for file: #2", "log speak() entered on thread MainThread: 'B'",
                   "neural renders B as en-US-AriaNeural", "log #3", "play B with files 2", "played B"},
                  {"#3"}},
        SpeakCase{"a_failed_playback_is_logged_and_still_rotates",
                  false,
                  {"A", "bad sound", "C"},
                  {"log speak() entered on thread MainThread: 'A'", A, "log #1", "play A with files 1", "played A",
                   "log speak() entered on thread MainThread: 'bad sound'", "neural renders bad sound as en-US-AriaNeural",
                   "log #2", "play bad sound with files 2", "log Audio playback failed: cannot play bad sound",
                   "log speak() entered on thread MainThread: 'C'", "neural renders C as en-US-AriaNeural", "log #3",
                   "play C with files 2", "played C"},
                  {"#3"}},
        SpeakCase{"the_fallback_voice_speaks_after_the_failure_line",
                  true,
                  {"fail offline"},
                  {"log speak() entered on thread MainThread: 'fail offline'",
                   "neural renders fail offline as en-US-AriaNeural",
                   "console TTS generation failed: neural refused fail offline", SET_ASIDE,
                   "local renders fail offline as en-US-AriaNeural", "log #1", "play fail offline with files 1",
                   "played fail offline"},
                  {"#1"}},
        SpeakCase{"when_the_fallback_fails_too_both_failures_are_printed",
                  true,
                  {"failtoo"},
                  {"log speak() entered on thread MainThread: 'failtoo'", "neural renders failtoo as en-US-AriaNeural",
                   "console TTS generation failed: neural refused failtoo", SET_ASIDE,
                   "local renders failtoo as en-US-AriaNeural", "console TTS generation failed: local refused failtoo"},
                  {}},
        SpeakCase{"a_failure_of_any_other_kind_abandons_that_text_only",
                  false,
                  {"throw", "B"},
                  {"log speak() entered on thread MainThread: 'throw'", "neural renders throw as en-US-AriaNeural",
                   "console Announcement abandoned: unknown failure", "log speak() entered on thread MainThread: 'B'",
                   "neural renders B as en-US-AriaNeural", "log #1", "play B with files 1", "played B"},
                  {"#1"}},
        SpeakCase{"texts_show_in_their_quoted_form_and_an_empty_text_is_rendered_too",
                  false,
                  {"O'Neil", ""},
                  {"log speak() entered on thread MainThread: \"O'Neil\"", "neural renders O'Neil as en-US-AriaNeural",
                   "log #1", "play O'Neil with files 1", "played O'Neil", "log speak() entered on thread MainThread: ''",
                   "neural renders  as en-US-AriaNeural", "log #2", "play  with files 2", "played "},
                  {"#2"}}),
    CaseName());

}  // namespace
}  // namespace tamsel::testing
