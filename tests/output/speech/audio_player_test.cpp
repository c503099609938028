// Playback through libout123's WAV writer, so no sound card is needed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "output/speech/audio_player.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/voice_local.h"
#include "support/temp_work_dir.h"
#include "voice_fixture.h"
#include "support/case_name.h"

namespace tamsel::testing {
namespace {

using ::testing::StartsWith;

// Reads the four bytes starting at at as an unsigned 32-bit little-endian value, lowest byte
// first; for example 0x44 0xAC 0x00 0x00 gives 44100. Each byte goes through unsigned char so
// bytes from 0x80 up are not sign-extended.
std::uint32_t little_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The playing time of a PCM WAV file, from its header and data size.
double wav_seconds(const std::filesystem::path& path) {
  const std::string wav = read_file(path);
  // Anything shorter than the 44-byte PCM header, or without the RIFF and WAVE tags, gives -1,
  // which then fails the EXPECT_NEAR checks.
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return -1;
  // Channels is the low half of the word at 22, and bits per sample is the high half of the word
  // at 32, that is, offset 34.
  const std::uint32_t channels = little_endian(wav, 22) & 0xFFFF;
  const std::uint32_t rate = little_endian(wav, 24);
  const std::uint32_t bits = little_endian(wav, 32) >> 16;
  // The data chunk is found by its tag rather than assumed at offset 36, and its byte count
  // follows the tag.
  const std::size_t data = wav.find("data");
  if (data == std::string::npos || channels == 0 || rate == 0) return -1;
  // For example, 88200 data bytes at 44100 Hz, mono, 16 bits: 88200 / (44100 * 1 * 2) = 1 second.
  return static_cast<double>(little_endian(wav, data + 4)) / (rate * channels * (bits / 8));
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(mp3_, mp3_fixture()); }

  // Uses the out123 wav module with the fixture's file as its device, so playback is written into
  // played.wav.
  AudioOutput wav_output() const { return {"wav", wav_.string()}; }

  // dir_ must be declared before mp3_ and wav_, because members are initialised in declaration
  // order and both paths are built from dir_.path().
  TempWorkDir dir_;
  std::filesystem::path mp3_ = dir_.path() / "announcement.mp3";
  std::filesystem::path wav_ = dir_.path() / "played.wav";
};

TEST_F(AudioPlayerTest, PlaysTheWholeSoundIntoTheWavWriter) {
  int first_samples = 0;
  // The callback counts first-sample notifications, and one playback must report exactly one.
  play_mp3_file(Out123Player(wav_output(), [&] { ++first_samples; }), mp3_);
  const double expected = decoded_seconds(mp3_);
  // Requiring more than half a second keeps a fixture that decodes to nothing from passing the 1
  // ms comparison.
  ASSERT_GT(expected, 0.5);
  EXPECT_NEAR(wav_seconds(wav_), expected, 0.001);
  EXPECT_EQ(first_samples, 1);
}

TEST_F(AudioPlayerTest, TheLocalVoiceSpokenThroughThePipelineLastsAsLongAsItsMp3) {
  SpeechParts parts;
  parts.engine = std::make_unique<LocalVoiceEngine>();
  parts.player = std::make_unique<Out123Player>(wav_output());
  parts.directory = dir_.path();
  std::vector<std::string> lines;
  // Both line sinks append to one vector; the test expects two lines, the second naming the MP3
  // file the pipeline made.
  parts.lines = {[&](const std::string& line) { lines.push_back(line); }, [&](const std::string& line) { lines.push_back(line); }};
  SpeechPipeline(std::move(parts)).speak("Boat is in the course");
  ASSERT_EQ(lines.size(), 2u);
  const std::filesystem::path announcement = lines[1];
  EXPECT_NEAR(wav_seconds(wav_), decoded_seconds(announcement), 0.001);
  EXPECT_GT(wav_seconds(wav_), 0.5);
}

struct PlaybackFailureCase {
  const char* name;
  const char* content;  // the bytes handed to the player as MP3
  const char* module;
  const char* description;  // how it starts
};

// Takes the fixture as a base so each case gets the temporary directory and wav_.
class PlaybackFailureTest : public AudioPlayerTest, public ::testing::WithParamInterface<PlaybackFailureCase> {};

TEST_P(PlaybackFailureTest, IsReportedWithItsCause) {
  const auto path = dir_.path() / "input.mp3";
  write_file(path, GetParam().content);
  EXPECT_THAT(failure_of([&] { play_mp3_file(Out123Player({GetParam().module, wav_.string()}), path); }),
              StartsWith(GetParam().description));
}

// Both cases use the wav module, so the failure can only come from decoding the content, not from
// opening the output.
INSTANTIATE_TEST_SUITE_P(
    Playback, PlaybackFailureTest,
    ::testing::Values(PlaybackFailureCase{"not_an_mp3", "This is a text, not a sound.", "wav",
                                          "no audio in the announcement's sound"},
                      PlaybackFailureCase{"empty_file", "", "wav", "no audio in the announcement's sound"}),
    CaseName());

TEST_F(AudioPlayerTest, AnOutputModuleThatDoesNotExistIsNamed) {
  // An empty device with an unknown module must fail when the output opens, with the module named
  // in quotes.
  EXPECT_THAT(failure_of([&] { play_mp3_file(Out123Player({"nosuchmodule", ""}), mp3_); }),
              StartsWith("cannot open the audio output 'nosuchmodule': "));
}

}  // namespace
}  // namespace tamsel::testing
