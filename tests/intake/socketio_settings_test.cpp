// What the Socket.IO client runs by: the endpoint from the settings file and
// the waits between reconnection attempts.
#include <gtest/gtest.h>

#include "core/path_text.h"
#include "intake/socketio_endpoint.h"
#include "intake/socketio_reconnect_delay.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;

struct EndpointCase {
  const char* settings;  // nullptr: no settings file
  const char* host;
  unsigned short port;
  const char* ca_file;
  // When null the endpoint must be accepted; otherwise reading it must throw with this fragment in
  // the message.
  const char* error;  // part of the description when the endpoint is refused
};

class ScoringServiceEndpointTest : public ::testing::TestWithParam<EndpointCase> {
 protected:
  // Gives the case its own working directory for the settings file it writes.
  testing::TempWorkDir dir_;
};

TEST_P(ScoringServiceEndpointTest, ReadsTheScoringServiceObject) {
  const EndpointCase& c = GetParam();
  // A null settings text writes no file, so the read finds no host at all.
  if (c.settings != nullptr) testing::write_file(SETTINGS_FILE, c.settings);
  if (c.error != nullptr) {
    try {
      read_scoring_service_endpoint(ProgramSettings::read().section(SCORING_SERVICE_SECTION));
      FAIL() << "accepted " << c.settings;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // Every refusal also names the scoringService object of tamselSettings.json, so the user
      // knows where to look.
      EXPECT_NE(std::string(e.what()).find("\"scoringService\" object of tamselSettings.json"), std::string::npos);
    }
    return;
  }
  const SocketIoEndpoint endpoint = read_scoring_service_endpoint(ProgramSettings::read().section(SCORING_SERVICE_SECTION));
  EXPECT_EQ(endpoint.host, c.host);
  EXPECT_EQ(endpoint.port, c.port);
  EXPECT_EQ(endpoint.ca_file, path_from_text(c.ca_file));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScoringServiceEndpointTest,
    ::testing::Values(
        EndpointCase{R"({"scoringService": {"host": "scores.lake"}})", "scores.lake", 5443, "", nullptr},
        EndpointCase{R"({"scoringService": {"host": "10.0.0.5", "port": 8443, "caFile": "lake-ca.pem"}})", "10.0.0.5",
                     8443, "lake-ca.pem", nullptr},
        EndpointCase{R"({"scoringService": {"host": "h", "caFile": "C:\\certs\\\u00e9t\u00e9.pem"}})", "h", 5443,
                     "C:\\certs\\\xc3\xa9t\xc3\xa9.pem", nullptr},
        EndpointCase{nullptr, "", 0, "", "no scoring-service host is set"},
        EndpointCase{R"({"events": []})", "", 0, "", "no scoring-service host is set"},
        EndpointCase{R"({"scoringService": {"host": ""}})", "", 0, "", "no scoring-service host is set"},
        EndpointCase{R"({"scoringService": {"host": 7}})", "", 0, "", "no scoring-service host is set"},
        EndpointCase{R"({"scoringService": {"host": "h", "port": 0}})", "", 0, "", "the port 0 is not a TCP port"},
        EndpointCase{R"({"scoringService": {"host": "h", "port": 65536}})", "", 0, "", "the port 65536 is not"},
        EndpointCase{R"({"scoringService": {"host": "h", "port": "5443"}})", "", 0, "", "the port '5443' is not"},
        EndpointCase{R"({"scoringService": {"host": "h", "caFile": true}})", "", 0, "",
                     "\"caFile\" True is not a file name"}));

struct DelayCase {
  // A fixed value handed to the delay in place of a random draw.
  double random;
  std::vector<long long> delays_ms;
};

class ReconnectDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ReconnectDelayTest, DoublesWithinTheSpreadUpToTheCap) {
  const DelayCase& c = GetParam();
  // With the default policy each delay is 1000 ms doubled per attempt, times (0.5 + random),
  // capped at 5000 ms: random 0.75 gives 1250, 2500, then 5000 where 5000 meets the cap.
  ReconnectDelay delay(ReconnectPolicy{}, [&] { return c.random; });
  std::vector<long long> delays;
  for (std::size_t i = 0; i < c.delays_ms.size(); ++i) delays.push_back(delay.next().count());
  EXPECT_EQ(delays, c.delays_ms);
  // After reset the sequence starts again from its first delay.
  delay.reset();
  EXPECT_EQ(delay.next().count(), c.delays_ms.front());
}

INSTANTIATE_TEST_SUITE_P(Policy, ReconnectDelayTest,
                         ::testing::Values(DelayCase{0.5, {1000, 2000, 4000, 5000, 5000}},
                                           DelayCase{0.0, {500, 1000, 2000, 4000, 5000}},
                                           DelayCase{0.75, {1250, 2500, 5000, 5000}}));

TEST(ReconnectDelayTest, StaysAtTheCapForEver) {
  ReconnectDelay delay(ReconnectPolicy{}, [] { return 0.999; });
  // 1000 x 1.499 = 1499 and then 2998; the next would be 5996, which is capped at 5000.
  EXPECT_EQ(delay.next(), 1499ms);
  EXPECT_EQ(delay.next(), 2998ms);
  // Ten thousand attempts check that the doubling never overflows or leaves the cap.
  for (int attempt = 2; attempt < 10000; ++attempt) ASSERT_EQ(delay.next(), 5000ms) << attempt;
}

TEST(ReconnectDelayTest, UniformRandomStaysInRange) {
  // uniform_random must give values in [0, 1), the range the spread formula expects.
  const auto random = uniform_random();
  for (int i = 0; i < 1000; ++i) {
    const double value = random();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
}

}  // namespace
}  // namespace tamsel
