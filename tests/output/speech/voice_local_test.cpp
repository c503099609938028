// The offline voice: espeak-ng and LAME into a real MP3 file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/speech/voice_local.h"
#include "support/temp_work_dir.h"
#include "voice_fixture.h"

namespace tamsel::testing {
namespace {

TEST(LocalVoice, RendersASentenceIntoAnMp3ThatDecodes) {
  TempWorkDir dir;
  const auto path = dir.path() / "sentence.mp3";
  render_mp3_file(LocalVoiceEngine(), "In the next pass, here at the lake, will be Jane Doe.", DEFAULT_VOICE, path);
  const std::string mp3 = read_file(path);
  ASSERT_GT(mp3.size(), 1000u);
  // LAME writes no ID3 tag: the file starts with an MPEG audio frame.
  EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(mp3[1]) & 0xE0, 0xE0);
  const DecodedMp3 decoded = decode_mp3_file(path);
  EXPECT_EQ(decoded.format.channels, 1);
  EXPECT_EQ(decoded.format.rate, 22050);
  // About three seconds of speech.
  EXPECT_GT(decoded.seconds, 1.5);
  EXPECT_LT(decoded.seconds, 8.0);
}

TEST(LocalVoice, SpeaksWithTheLocaleOfTheChosenVoice) {
  EXPECT_EQ(espeak_voice_name("en-US-AriaNeural"), "en-us");
  EXPECT_EQ(espeak_voice_name("en-GB-SoniaNeural"), "en-gb");
  EXPECT_EQ(espeak_voice_name("de-DE-KatjaNeural"), "de-de");
  TempWorkDir dir;
  // No "xx-yy" voice: the language alone.
  render_mp3_file(LocalVoiceEngine(), "Guten Tag", "de-XX-KatjaNeural", dir.path() / "de.mp3");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "de.mp3"));
  EXPECT_EQ(failure_of([&] { render_mp3_file(LocalVoiceEngine(), "Hi", "qq-QQ-Nobody", dir.path() / "qq.mp3"); }),
            "espeak-ng has no voice 'qq-qq'");
}

}  // namespace
}  // namespace tamsel::testing
