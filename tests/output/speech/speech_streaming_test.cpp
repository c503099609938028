// Sound that plays while the voice still makes it: the local voice's
// samples, the read-aloud service's chunks, the cloud service's streamed
// reply, and what the announcement file holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "output/speech/audio_mp3_decoder.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/voice_cloud.h"
#include "output/speech/voice_local.h"
#include "output/speech/voice_neural.h"
#include "peers/fake_cloud_speech_server.h"
#include "peers/fake_read_aloud_server.h"
#include "speech_doubles.h"
#include "support/case_name.h"
#include "voice_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::StartsWith;

std::vector<short> decoded_samples(const std::filesystem::path& mp3) {
  Mp3Decoder decoder(mp3.string());
  decoder.feed(read_file(mp3));
  std::vector<short> samples;
  while (const auto block = decoder.next()) {
    const auto* first = reinterpret_cast<const short*>(block->data());
    samples.insert(samples.end(), first, first + block->size() / sizeof(short));
  }
  return samples;
}

// Signal to noise of `decoded` against `played`, in dB.
double signal_to_noise(const std::vector<short>& played, const std::vector<short>& decoded) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < played.size() && i < decoded.size(); ++i) {
    signal += static_cast<double>(played[i]) * played[i];
    const double difference = static_cast<double>(played[i]) - decoded[i];
    noise += difference * difference;
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Like a service still synthesising; cut, the TCP connection closes without a word.
const AudioPacing PACED{.chunks = 8, .interval = std::chrono::milliseconds(50)};
const AudioPacing CUT_AFTER_3{.chunks = 8, .interval = std::chrono::milliseconds(10), .cut_after = 3};

class StreamingTest : public OnlineVoiceTest {
 protected:
  SpeechPipeline& pipeline(std::unique_ptr<VoiceEngine> engine, std::unique_ptr<VoiceEngine> fallback = nullptr) {
    SpeechParts parts;
    parts.engine = std::move(engine);
    parts.fallback = std::move(fallback);
    parts.player = std::unique_ptr<AudioPlayer>(player_);
    parts.directory = dir_.path();
    parts.lines = log_.lines();
    pipeline_ = std::make_unique<SpeechPipeline>(std::move(parts));
    return *pipeline_;
  }

  std::unique_ptr<NeuralVoiceEngine> neural(const FakeReadAloudServer& server) const {
    NeuralVoiceSettings settings;
    settings.endpoint = server.endpoint();
    settings.limits = loopback_limits(ca_file_);
    return std::make_unique<NeuralVoiceEngine>(settings);
  }

  // The one announcement file the pipeline left.
  std::filesystem::path announcement() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (starts_with(entry.path().filename().string(), ANNOUNCEMENT_FILE_PREFIX)) return entry.path();
    return {};
  }

  std::vector<std::string> console_lines() const {
    std::vector<std::string> lines;
    for (const std::string& event : log_.events())
      if (starts_with(event, "console ")) lines.push_back(event.substr(8));
    return lines;
  }

  // PACED, with the chunks after the first held back until the player has
  // the first piece: no busy machine makes the player seem to wait for the end.
  AudioPacing paced_until_heard() {
    AudioPacing pacing = PACED;
    pacing.rest_waits_for = [this] { return first_piece_heard_.load(); };
    return pacing;
  }

  // `voice` streams from a service pacing its audio as paced_until_heard()
  // does; `chunks_sent` counts what the service has sent so far.
  void expect_played_while_arriving(const std::function<std::size_t()>& chunks_sent,
                                    std::unique_ptr<VoiceEngine> voice) {
    std::size_t chunks_sent_at_first_piece = 0;
    on_first_piece_ = [&] {
      chunks_sent_at_first_piece = chunks_sent();
      first_piece_heard_ = true;
    };
    pipeline(std::move(voice)).speak("Boat is in the course");
    EXPECT_LT(chunks_sent_at_first_piece, static_cast<std::size_t>(PACED.chunks));
    EXPECT_EQ(player_->mp3(), mp3_fixture());
    EXPECT_EQ(read_file(announcement()), mp3_fixture());
    EXPECT_THAT(console_lines(), IsEmpty());
  }

  // `voice` breaks off part-way; the local voice stands in.
  void expect_heard_then_fallback(std::unique_ptr<VoiceEngine> voice, const std::string& failure_line) {
    pipeline(std::move(voice), std::make_unique<ScriptedEngine>(log_, "local")).speak("Boat is in the course");
    const std::vector<std::string> lines = console_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith(failure_line));
    EXPECT_THAT(log_.events(), Contains("local renders Boat is in the course as en-US-AriaNeural"));
    // What was heard stays heard: the chunks before the cut, then the fallback's whole text.
    const std::vector<SoundPiece>& pieces = player_->pieces();
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(pieces[pieces.size() - 2].kind, SoundPiece::Kind::restart);
    std::string heard;
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) heard += pieces[i].bytes;
    EXPECT_EQ(heard, mp3_fixture().substr(0, heard.size()));
    EXPECT_GT(heard.size(), 0u);
    EXPECT_EQ(player_->mp3(), "Boat is in the course");
    // The file is the fallback's alone.
    EXPECT_EQ(read_file(announcement()), "Boat is in the course");
  }

  EventLog log_;
  std::function<void()> on_first_piece_;
  std::atomic<bool> first_piece_heard_{false};
  RecordingPlayer* player_ = new RecordingPlayer([this] {
    if (on_first_piece_) on_first_piece_();
  });
  std::unique_ptr<SpeechPipeline> pipeline_;
};

TEST_F(StreamingTest, TheLocalVoiceIsPlayedAsItsSamplesComeAndItsFileDecodesToThem) {
  pipeline(std::make_unique<LocalVoiceEngine>()).speak("In the next pass, here at the lake, will be Jane Doe.");
  const std::vector<short> played = player_->samples();
  // espeak-ng hands its sound over in pieces of about 60 ms, each played as it comes.
  EXPECT_GT(player_->pieces().size(), 10u);
  ASSERT_GT(played.size(), 22050u);
  const std::vector<short> decoded = decoded_samples(announcement());
  // The Info tag lets the decoder drop the encoder's delay and padding: not
  // one sample more or less than was played, and the same sound.
  EXPECT_EQ(decoded.size(), played.size());
  EXPECT_GT(signal_to_noise(played, decoded), 10.0);
}

TEST_F(StreamingTest, NeuralAudioIsPlayedWhileItArrivesAndTheFileHoldsTheBytesTheServiceSent) {
  FakeReadAloudServer server(certificates_, mp3_fixture(), ReadAloudBehaviour::serve, paced_until_heard());
  expect_played_while_arriving([&] { return server.audio_sent().size(); }, neural(server));
}

TEST_F(StreamingTest, AStreamCutMidWayIsOneFailureAndTheFallbackSpeaksTheWholeText) {
  FakeReadAloudServer server(certificates_, mp3_fixture(), ReadAloudBehaviour::serve, CUT_AFTER_3);
  expect_heard_then_fallback(neural(server), "TTS generation failed: the read-aloud service broke off: ");
}

struct FramingCase {
  const char* name;
  CloudReplyFraming framing;
};

class CloudStreamingTest : public StreamingTest, public ::testing::WithParamInterface<FramingCase> {
 protected:
  std::unique_ptr<CloudVoiceEngine> cloud(const FakeCloudSpeechServer& server) const {
    CloudVoiceSettings settings;
    settings.endpoint = server.endpoint();
    settings.key = "k3y";
    settings.limits = loopback_limits(ca_file_);
    return std::make_unique<CloudVoiceEngine>(settings);
  }
};

TEST_P(CloudStreamingTest, TheReplyIsPlayedWhileItArrivesAndTheFileHoldsTheBytesTheServiceSent) {
  FakeCloudSpeechServer server(certificates_, mp3_fixture(), CloudSpeechBehaviour::serve, paced_until_heard(),
                               GetParam().framing);
  expect_played_while_arriving([&] { return server.audio_sent().size(); }, cloud(server));
}

TEST_P(CloudStreamingTest, AReplyCutMidWayIsOneFailureAndTheFallbackSpeaksTheWholeText) {
  FakeCloudSpeechServer server(certificates_, mp3_fixture(), CloudSpeechBehaviour::serve, CUT_AFTER_3,
                               GetParam().framing);
  expect_heard_then_fallback(cloud(server), "TTS generation failed: the cloud speech service broke off: ");
}

INSTANTIATE_TEST_SUITE_P(Framing, CloudStreamingTest,
                         ::testing::Values(FramingCase{"content_length", CloudReplyFraming::content_length},
                                           FramingCase{"chunked", CloudReplyFraming::chunked}),
                         CaseName());

}  // namespace
}  // namespace tamsel::testing
