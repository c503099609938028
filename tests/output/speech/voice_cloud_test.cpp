// The cloud voice against a fake cloud speech service on loopback over TLS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/application_logger.h"
#include "core/json.h"
#include "core/path_text.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/speech_program.h"
#include "output/speech/voice_cloud.h"
#include "peers/fake_cloud_speech_server.h"
#include "support/environment_variable.h"
#include "support/case_name.h"
#include "voice_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::Not;
using ::testing::HasSubstr;

// A distinctive key, so that the checks that it is absent from descriptions, the console and the
// log cannot pass or fail by chance.
constexpr const char* KEY = "k3y-0f-the-lake-3xample";

class CloudVoiceTest : public OnlineVoiceTest {
 protected:
  // reply_ms defaults to EVENT_WAIT_LIMIT_MS. The failure cases pass 300 so that a hanging service
  // fails quickly, and the expected timeout text names those 300 ms.
  CloudVoiceSettings settings_for(const std::string& endpoint, int reply_ms = EVENT_WAIT_LIMIT_MS) const {
    CloudVoiceSettings settings;
    settings.endpoint = endpoint;
    settings.key = KEY;
    settings.limits = loopback_limits(ca_file_, reply_ms);
    return settings;
  }
};

TEST_F(CloudVoiceTest, PostsTheSsmlWithTheKeyAndFormatAndWritesTheAudio) {
  FakeCloudSpeechServer server(certificates_, mp3_fixture());
  // The text carries & < and >, so the body check below shows that they are escaped as &amp; &lt;
  // and &gt; inside the SSML.
  render_mp3_file(CloudVoiceEngine(settings_for(server.endpoint())), "Jane & <Joe>", DEFAULT_VOICE, mp3_path_);
  // One request only: the voice does not retry on its own.
  ASSERT_EQ(server.requests().size(), 1u);
  const FakeHttpRequest request = server.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/cognitiveservices/v1");
  EXPECT_EQ(request.header("Ocp-Apim-Subscription-Key"), KEY);
  EXPECT_EQ(request.header("Content-Type"), "application/ssml+xml");
  EXPECT_EQ(request.header("X-Microsoft-OutputFormat"), "audio-24khz-48kbitrate-mono-mp3");
  EXPECT_EQ(request.header("User-Agent"), "tamsel");
  EXPECT_EQ(request.body,
            "<speak version='1.0' xml:lang='en-US'><voice xml:lang='en-US' name='en-US-AriaNeural'>"
            "Jane &amp; &lt;Joe&gt;</voice></speak>");
  EXPECT_EQ(read_file(mp3_path_), mp3_fixture());
}

// A description may contain {port}, which with_port replaces with the fake server's port, because
// the port is chosen at run time.
struct CloudFailureCase {
  const char* name;
  CloudSpeechBehaviour behaviour;
  const char* description;
};

class CloudFailureTest : public CloudVoiceTest, public ::testing::WithParamInterface<CloudFailureCase> {};

TEST_P(CloudFailureTest, IsDescribedWithoutTheKeyAndWritesNoFile) {
  FakeCloudSpeechServer server(certificates_, mp3_fixture(), GetParam().behaviour);
  const std::string description = failure_of(
      [&] { render_mp3_file(CloudVoiceEngine(settings_for(server.endpoint(), 300)), "Hi", DEFAULT_VOICE, mp3_path_); });
  EXPECT_EQ(description, with_port(GetParam().description, server.port()));
  EXPECT_THAT(description, Not(HasSubstr(KEY)));
  // No mp3 file is left behind after any of these failures.
  EXPECT_FALSE(std::filesystem::exists(mp3_path_));
}

INSTANTIATE_TEST_SUITE_P(
    Service, CloudFailureTest,
    ::testing::Values(
        CloudFailureCase{"wrong_key", CloudSpeechBehaviour::refuse_401,
                         "the cloud speech service refused the key or region (HTTP 401)"},
        CloudFailureCase{"quota", CloudSpeechBehaviour::quota_429,
                         "the cloud speech service says its rate or quota was exceeded (HTTP 429)"},
        CloudFailureCase{"empty", CloudSpeechBehaviour::empty_audio, "no audio received from the cloud speech service"},
        CloudFailureCase{"hang", CloudSpeechBehaviour::hang,
                         "the cloud speech service timed out: reading the reply from 127.0.0.1:{port} timed out "
                         "after 300 ms"}),
    CaseName());

TEST_F(CloudVoiceTest, WithoutAKeyNothingIsSent) {
  FakeCloudSpeechServer server(certificates_, mp3_fixture());
  CloudVoiceSettings settings = settings_for(server.endpoint());
  // With the key cleared, the voice fails before it connects, so the server records no request.
  settings.key.clear();
  EXPECT_EQ(failure_of([&] { render_mp3_file(CloudVoiceEngine(settings), "Hi", DEFAULT_VOICE, mp3_path_); }),
            "the cloud speech service needs its key in TAMSEL_SPEECH_KEY");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudVoiceTest, TheKeyNeverReachesTheConsoleOrTheLog) {
  FakeCloudSpeechServer server(certificates_, mp3_fixture(), CloudSpeechBehaviour::refuse_401);
  const Json cloud = {{"endpoint", server.endpoint()}, {"caFile", path_text(ca_file_)}};
  write_file(SETTINGS_FILE, Json{{"speech", {{"engine", "cloud"}, {"fallback", "none"}, {"cloud", cloud}}}}.dump());
  // The key is set in the environment only while the settings are read, then removed. The
  // assertion after it shows that the settings took the key from the variable.
  testing::set_environment_variable(SPEECH_KEY_VARIABLE, KEY);
  const SpeechSettings settings = read_speech_settings(ProgramSettings::read());
  testing::remove_environment_variable(SPEECH_KEY_VARIABLE);
  ASSERT_EQ(settings.cloud.key, KEY);
  ::testing::internal::CaptureStdout();
  // The service answers 401 and the fallback is "none", so the failure reaches the console with no
  // other voice speaking.
  SpeechPipeline(speech_parts(settings)).speak("Jane Doe");
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(server.requests().size(), 1u);
  // The key was really sent in its header. So its absence from the console and the log is not
  // because it was never used.
  EXPECT_EQ(server.requests().front().header("Ocp-Apim-Subscription-Key"), KEY);
  EXPECT_THAT(console, HasSubstr("TTS generation failed: the cloud speech service refused the key or region (HTTP 401)"));
  EXPECT_THAT(console, Not(HasSubstr(KEY)));
  // The application log file is read as well, since speak()'s entry line goes there.
  const std::string log = read_file(APPLICATION_LOG_FILE);
  EXPECT_THAT(log, HasSubstr("speak() entered on thread MainThread: 'Jane Doe'"));
  EXPECT_THAT(log, Not(HasSubstr(KEY)));
}

struct EndpointCase {
  const char* region;
  const char* endpoint;
  // "" when refused.
  const char* chosen;
};

class CloudEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(CloudEndpointTest, IsTheRegionsServiceOrTheEndpointSet) {
  CloudVoiceSettings settings;
  settings.region = GetParam().region;
  settings.endpoint = GetParam().endpoint;
  // std::string is built first so that the empty check is on the text's contents and not on the
  // pointer.
  if (std::string(GetParam().chosen).empty()) EXPECT_THROW(cloud_endpoint(settings), std::runtime_error);
  else EXPECT_EQ(cloud_endpoint(settings), GetParam().chosen);
}

// An endpoint that is set wins over the region. An empty region with no endpoint is refused, and
// so is a region holding a space, a slash or a question mark.
INSTANTIATE_TEST_SUITE_P(
    Settings, CloudEndpointTest,
    ::testing::Values(
        EndpointCase{"westeurope", "", "https://westeurope.tts.speech.microsoft.com/cognitiveservices/v1"},
        EndpointCase{"eastus2", "", "https://eastus2.tts.speech.microsoft.com/cognitiveservices/v1"},
        EndpointCase{"westeurope", "https://127.0.0.1:9/v1", "https://127.0.0.1:9/v1"},
        EndpointCase{"", "", ""},
        // A region is a name, never a way to send the key elsewhere.
        EndpointCase{"evil.example/x?", "", ""},
        EndpointCase{"west europe", "", ""}));

}  // namespace
}  // namespace tamsel::testing
