// The neural voice against a fake read-aloud service on loopback over TLS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "output/speech/voice_neural.h"
#include "output/speech/voice_neural_messages.h"
#include "peers/fake_read_aloud_server.h"
#include "support/case_name.h"
#include "support/full_regex.h"
#include "voice_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using testing::MatchesFullRegex;
using ::testing::StartsWith;

class NeuralVoiceTest : public OnlineVoiceTest {
 protected:
  NeuralVoiceSettings settings_for(const std::string& endpoint, int reply_ms = EVENT_WAIT_LIMIT_MS) const {
    NeuralVoiceSettings settings;
    settings.endpoint = endpoint;
    settings.limits = loopback_limits(ca_file_, reply_ms);
    return settings;
  }
};

std::string between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return "";
  const std::size_t from = start + before.size();
  return text.substr(from, text.find(after, from) - from);
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(NeuralVoiceTest, SendsTheBrowsersRequestWithTheSettingsConstantsAndWritesTheAudio) {
  FakeReadAloudServer server(certificates_, mp3_fixture());
  NeuralVoiceSettings settings = settings_for(server.endpoint());
  settings.trusted_client_token = "0123456789ABCDEF0123456789ABCDEF";
  settings.chromium_version = "150.0.7000.1";
  settings.origin = "chrome-extension://testorigin";
  const std::int64_t before = unix_now();
  render_mp3_file(NeuralVoiceEngine(settings), "Jane & <Joe> O'Neil", DEFAULT_VOICE, mp3_path_);
  const std::int64_t after = unix_now();

  ASSERT_EQ(server.sessions().size(), 1u);
  const ReadAloudSession session = server.sessions().front();
  const FakeHttpRequest& upgrade = session.upgrade;
  EXPECT_THAT(upgrade.target, StartsWith("/consumer/speech/synthesize/readaloud/edge/v1?TrustedClientToken="));
  EXPECT_EQ(upgrade.query("TrustedClientToken"), settings.trusted_client_token);
  EXPECT_THAT(upgrade.query("ConnectionId"), MatchesFullRegex("[0-9a-f]{32}"));
  EXPECT_THAT(upgrade.query("Sec-MS-GEC"), AnyOf(sec_ms_gec(before, settings.trusted_client_token),
                                                 sec_ms_gec(after, settings.trusted_client_token)));
  EXPECT_EQ(upgrade.query("Sec-MS-GEC-Version"), "1-150.0.7000.1");
  EXPECT_EQ(upgrade.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(upgrade.header("Origin"), "chrome-extension://testorigin");
  EXPECT_EQ(upgrade.header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/150.0.0.0 "
            "Safari/537.36 Edg/150.0.0.0");
  EXPECT_EQ(upgrade.header("Pragma"), "no-cache");
  EXPECT_EQ(upgrade.header("Cache-Control"), "no-cache");
  EXPECT_EQ(upgrade.header("Accept-Language"), "en-US,en;q=0.9");
  EXPECT_EQ(upgrade.header("Sec-WebSocket-Version"), "13");
  EXPECT_THAT(upgrade.header("Cookie"), MatchesFullRegex("muid=[0-9A-F]{32};"));

  ASSERT_EQ(session.messages.size(), 2u);
  const std::string timestamp = between(session.messages[0], "X-Timestamp:", "\r\n");
  EXPECT_THAT(timestamp, MatchesFullRegex("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                      "GMT\\+0000 \\(Coordinated Universal Time\\)"));
  EXPECT_EQ(session.messages[0], neural_config_message(timestamp));
  const std::string& ssml = session.messages[1];
  EXPECT_THAT(between(ssml, "X-RequestId:", "\r\n"), MatchesFullRegex("[0-9a-f]{32}"));
  EXPECT_THAT(ssml, HasSubstr("\r\nContent-Type:application/ssml+xml\r\nX-Timestamp:" + timestamp +
                              "Z\r\nPath:ssml\r\n\r\n<speak version='1.0' "));
  EXPECT_THAT(ssml, HasSubstr("<voice name='Microsoft Server Speech Text to Speech Voice (en-US, AriaNeural)'>"
                              "<prosody pitch='+0Hz' rate='+0%' volume='+0%'>Jane &amp; &lt;Joe&gt; O&apos;Neil"
                              "</prosody></voice></speak>"));
  EXPECT_EQ(read_file(mp3_path_), mp3_fixture());
}

TEST_F(NeuralVoiceTest, ALongTextTakesOneConnectionPerPiece) {
  FakeReadAloudServer server(certificates_, mp3_fixture());
  std::string text;
  while (text.size() < 6000) text += "In the next pass, here at the lake, will be Jane Doe. ";
  render_mp3_file(NeuralVoiceEngine(settings_for(server.endpoint())), text, DEFAULT_VOICE, mp3_path_);
  EXPECT_EQ(server.sessions().size(), 2u);
  EXPECT_EQ(read_file(mp3_path_), mp3_fixture() + mp3_fixture());
}

struct RefusalCase {
  const char* name;
  ReadAloudBehaviour behaviour;
  const char* description;
};

class NeuralRefusalTest : public NeuralVoiceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NeuralRefusalTest, EachFailureHasItsOwnDescriptionAndWritesNoFile) {
  FakeReadAloudServer server(certificates_, mp3_fixture(), GetParam().behaviour);
  NeuralVoiceEngine engine(settings_for(server.endpoint(), 300));
  EXPECT_EQ(failure_of([&] { render_mp3_file(engine, "Hello", DEFAULT_VOICE, mp3_path_); }),
            with_port(GetParam().description, server.port()));
  EXPECT_FALSE(std::filesystem::exists(mp3_path_));
}

INSTANTIATE_TEST_SUITE_P(
    Service, NeuralRefusalTest,
    ::testing::Values(
        RefusalCase{"forbidden", ReadAloudBehaviour::refuse_403,
                    "the read-aloud service refused the connection (HTTP 403)"},
        RefusalCase{"unauthorized", ReadAloudBehaviour::refuse_401,
                    "the read-aloud service refused the connection (HTTP 401)"},
        RefusalCase{"no_audio", ReadAloudBehaviour::no_audio, "no audio received from the read-aloud service"},
        RefusalCase{"hang", ReadAloudBehaviour::hang,
                    "the read-aloud service timed out: reading the reply from 127.0.0.1:{port} timed out after "
                    "300 ms"}),
    CaseName());

TEST_F(NeuralVoiceTest, NothingListeningIsAConnectionFailure) {
  std::string endpoint;
  unsigned short port = 0;
  {
    FakeReadAloudServer gone(certificates_, mp3_fixture());
    endpoint = gone.endpoint();
    port = gone.port();
  }
  EXPECT_THAT(failure_of([&] { render_mp3_file(NeuralVoiceEngine(settings_for(endpoint)), "Hi", DEFAULT_VOICE, mp3_path_); }),
              StartsWith("cannot reach the read-aloud service: connect to 127.0.0.1:" + std::to_string(port) +
                         " failed: "));
}

TEST_F(NeuralVoiceTest, AServerWithACertificateNotTrustedIsRefused) {
  const TestCertificates stranger = make_test_certificates(dir_.path(), "stranger");
  FakeReadAloudServer server(stranger, mp3_fixture());
  EXPECT_THAT(
      failure_of([&] { render_mp3_file(NeuralVoiceEngine(settings_for(server.endpoint())), "Hi", DEFAULT_VOICE, mp3_path_); }),
      StartsWith("cannot reach the read-aloud service: the certificate of 127.0.0.1:" +
                 std::to_string(server.port()) + " is not trusted: "));
  EXPECT_TRUE(server.sessions().empty());
}

TEST_F(NeuralVoiceTest, OnlyAnEncryptedEndpointIsAccepted) {
  EXPECT_EQ(failure_of([&] {
              render_mp3_file(NeuralVoiceEngine(settings_for("ws://127.0.0.1:1/v1")), "Hi", DEFAULT_VOICE, mp3_path_);
            }),
            "'ws://127.0.0.1:1/v1' does not start with wss://");
}

}  // namespace
}  // namespace tamsel::testing
