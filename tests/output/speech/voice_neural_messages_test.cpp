// The read-aloud service's token, texts and frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/speech/voice_neural_messages.h"
#include "output/speech/voice_settings.h"
#include "support/case_name.h"

namespace tamsel::testing {
namespace {

struct GecCase {
  std::int64_t unix_seconds;
  const char* token;
};

class SecMsGecTest : public ::testing::TestWithParam<GecCase> {};

TEST_P(SecMsGecTest, MatchesTheKnownTokens) {
  EXPECT_EQ(sec_ms_gec(GetParam().unix_seconds, NEURAL_TRUSTED_CLIENT_TOKEN), GetParam().token);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, SecMsGecTest,
    ::testing::Values(GecCase{0, "7ECB79D14E3AA576D2D79E6D487A1388156D91E614B1BE11C64226A29BC8DD8C"},
                      GecCase{1000000000, "6594DCF2D741A251B0EDFB71C0034EBFEBF6D413CC1EA5D1B23E60B118A2F0E1"},
                      GecCase{1700000000, "42301B335578FEFDAE2637DED1ABD614505D432559EC08032B82048483726AFF"},
                      // Rounded down to five minutes: 1700000000 is 200 s into its window.
                      GecCase{1700000000 + 99, "42301B335578FEFDAE2637DED1ABD614505D432559EC08032B82048483726AFF"}));

TEST(NeuralTexts, TimestampIsTheBrowsersUtcForm) {
  using namespace std::chrono;
  EXPECT_EQ(neural_timestamp(system_clock::time_point{}), "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(neural_timestamp(system_clock::time_point{seconds{1704067200}}),
            "Mon Jan 01 2024 00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(neural_timestamp(system_clock::time_point{seconds{1709251199} + milliseconds{999}}),
            "Thu Feb 29 2024 23:59:59 GMT+0000 (Coordinated Universal Time)");
}

TEST(NeuralTexts, VoiceNamesAndBrowserFollowTheSettings) {
  EXPECT_EQ(neural_voice_name("en-US-AriaNeural"), "Microsoft Server Speech Text to Speech Voice (en-US, AriaNeural)");
  EXPECT_EQ(neural_voice_name("zh-CN-liaoning-XiaobeiNeural"),
            "Microsoft Server Speech Text to Speech Voice (zh-CN-liaoning, XiaobeiNeural)");
  EXPECT_EQ(neural_voice_name("Microsoft Server Speech Text to Speech Voice (en-GB, SoniaNeural)"),
            "Microsoft Server Speech Text to Speech Voice (en-GB, SoniaNeural)");
  EXPECT_EQ(neural_user_agent("143.0.3650.75"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 "
            "Safari/537.36 Edg/143.0.0.0");
  EXPECT_EQ(neural_target("/v1", "TOKEN", "abc", "GEC", "150.1"),
            "/v1?TrustedClientToken=TOKEN&ConnectionId=abc&Sec-MS-GEC=GEC&Sec-MS-GEC-Version=1-150.1");
}

TEST(NeuralTexts, MessagesCarryTheFormatVoiceAndDefaultProsody) {
  EXPECT_EQ(neural_config_message("T"),
            "X-Timestamp:T\r\nContent-Type:application/json; charset=utf-8\r\nPath:speech.config\r\n\r\n"
            "{\"context\":{\"synthesis\":{\"audio\":{\"metadataoptions\":{\"sentenceBoundaryEnabled\":\"true\","
            "\"wordBoundaryEnabled\":\"false\"},\"outputFormat\":\"audio-24khz-48kbitrate-mono-mp3\"}}}}\r\n");
  EXPECT_EQ(neural_ssml_message("R", "T", "en-US-AriaNeural", "Hi &amp; bye"),
            "X-RequestId:R\r\nContent-Type:application/ssml+xml\r\nX-Timestamp:TZ\r\nPath:ssml\r\n\r\n"
            "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-US'>"
            "<voice name='Microsoft Server Speech Text to Speech Voice (en-US, AriaNeural)'>"
            "<prosody pitch='+0Hz' rate='+0%' volume='+0%'>Hi &amp; bye</prosody></voice></speak>");
}

std::string binary_frame(const std::string& headers, const std::string& audio) {
  return std::string{static_cast<char>(headers.size() >> 8), static_cast<char>(headers.size() & 0xFF)} + headers + audio;
}

struct FrameCase {
  const char* name;
  bool binary;
  std::string frame;
  // nullptr: the frame is refused.
  const char* audio;
  NeuralFrameKind kind;
};

class NeuralFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(NeuralFrameTest, IsReadOrRefused) {
  const FrameCase& c = GetParam();
  const auto read = [&] { return c.binary ? read_binary_frame(c.frame) : read_text_frame(c.frame); };
  if (c.audio == nullptr) {
    EXPECT_THROW(read(), std::runtime_error);
    return;
  }
  const NeuralFrame frame = read();
  EXPECT_EQ(frame.kind, c.kind);
  EXPECT_EQ(frame.audio, c.audio);
}

const std::string AUDIO_HEADERS = "X-RequestId:1\r\nContent-Type:audio/mpeg\r\nX-StreamId:2\r\nPath:audio\r\n";

INSTANTIATE_TEST_SUITE_P(
    Frames, NeuralFrameTest,
    ::testing::Values(
        FrameCase{"audio", true, binary_frame(AUDIO_HEADERS, "ID3\xff\xfb"), "ID3\xff\xfb", NeuralFrameKind::audio},
        FrameCase{"last_audio_frame_without_type", true, binary_frame("X-RequestId:1\r\nPath:audio\r\n", ""), "",
                  NeuralFrameKind::audio},
        FrameCase{"audio_without_type", true, binary_frame("Path:audio\r\n", "xyz"), nullptr, NeuralFrameKind::audio},
        FrameCase{"other_type", true, binary_frame("Content-Type:text/plain\r\nPath:audio\r\n", "x"), nullptr,
                  NeuralFrameKind::audio},
        FrameCase{"other_path", true, binary_frame("Content-Type:audio/mpeg\r\nPath:video\r\n", "x"), nullptr,
                  NeuralFrameKind::audio},
        FrameCase{"header_length_beyond_the_frame", true, std::string("\x01\x00Path:audio\r\n", 14), nullptr,
                  NeuralFrameKind::audio},
        FrameCase{"one_byte", true, "\x01", nullptr, NeuralFrameKind::audio},
        FrameCase{"turn_end", false, "X-RequestId:1\r\nPath:turn.end\r\n\r\n{}", "", NeuralFrameKind::turn_end},
        FrameCase{"turn_start", false, "X-RequestId:1\r\nPath:turn.start\r\n\r\n{}", "", NeuralFrameKind::ignored},
        FrameCase{"response", false, "Path:response\r\n\r\n{}", "", NeuralFrameKind::ignored},
        FrameCase{"metadata", false, "Path:audio.metadata\r\n\r\n{\"Metadata\":[]}", "", NeuralFrameKind::ignored},
        FrameCase{"body_is_not_a_header", false, "X-RequestId:1\r\n\r\nPath:turn.end", nullptr,
                  NeuralFrameKind::ignored},
        FrameCase{"unknown_path", false, "Path:error\r\n\r\n", nullptr, NeuralFrameKind::ignored}),
    CaseName());

}  // namespace
}  // namespace tamsel::testing
