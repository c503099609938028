// Whom a verified context trusts, against a TLS listener on loopback: the
// system's certificates and the CA file together, and the host's name or
// address always checked.
#include "net/tls_client_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "net/tls_connect.h"
#include "peers/fake_tls_listener.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The handshake of a client trusting `ca_file` with `host` on `port`: "" or why it failed.
std::string handshake_with(const std::string& host, unsigned short port, const std::filesystem::path& ca_file) {
  try {
    DeadlineRunner runner;
    asio::ssl::context context = verified_tls_context(ca_file);
    TlsStream stream(runner.context(), context);
    open_tls(runner, stream, host, std::to_string(port), StepLimit::within(EVENT_WAIT_LIMIT),
             [&] { boost::beast::get_lowest_layer(stream).cancel(); });
    return "";
  } catch (const NetworkFailure& failure) {
    return failure.what();
  }
}

struct TrustCase {
  const char* name;
  std::vector<std::string> server_names;
  const char* host;
  bool system_knows_the_authority;  // else only the CA file names it
  bool ca_file_names_the_authority;
  const char* failure;  // "" when trusted; {port} stands for the port
};

class TrustTest : public ::testing::TestWithParam<TrustCase> {
 protected:
  TempWorkDir dir_;
};

TEST_P(TrustTest, ChecksTheChainAndTheName) {
  const TrustCase& c = GetParam();
  const TestCertificates server = make_test_certificates(dir_.path(), "server", c.server_names);
  const TestCertificates other = make_test_certificates(dir_.path(), "other");
  // OpenSSL's default paths, the system's certificates on Linux, follow SSL_CERT_FILE.
  const auto& system_authority = c.system_knows_the_authority ? server.ca_file : other.ca_file;
  ASSERT_EQ(setenv("SSL_CERT_FILE", system_authority.c_str(), 1), 0);
  FakeTlsListener listener(server, [](TlsSocket&) {});
  std::string expected = c.failure;
  if (const auto at = expected.find("{port}"); at != std::string::npos) {
    expected.replace(at, 6, std::to_string(listener.port()));
  }
  EXPECT_EQ(handshake_with(c.host, listener.port(), c.ca_file_names_the_authority ? server.ca_file : other.ca_file),
            expected);
  unsetenv("SSL_CERT_FILE");
}

INSTANTIATE_TEST_SUITE_P(
    Peers, TrustTest,
    ::testing::Values(
        TrustCase{"ByTheCaFile", {"IP:127.0.0.1"}, "127.0.0.1", false, true, ""},
        TrustCase{"ByTheSystemBesideTheCaFile", {"DNS:localhost"}, "localhost", true, false, ""},
        TrustCase{"ByNeither", {"IP:127.0.0.1"}, "127.0.0.1", false, false,
                  "the certificate of 127.0.0.1:{port} is not trusted: unable to get local issuer certificate"},
        TrustCase{"WrongName", {"DNS:scores.lake", "IP:127.0.0.1"}, "localhost", true, true,
                  "the certificate of localhost:{port} is not trusted: hostname mismatch"},
        TrustCase{"WrongAddress", {"DNS:localhost", "IP:127.0.0.2"}, "127.0.0.1", true, true,
                  "the certificate of 127.0.0.1:{port} is not trusted: IP address mismatch"}),
    CaseName());

TEST(VerifiedTlsContext, AMissingCaFileIsNamed) {
  try {
    verified_tls_context("missing-ca.pem");
    FAIL() << "read";
  } catch (const NetworkFailure& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("cannot read the CA file 'missing-ca.pem': ", 0), 0u) << failure.what();
  }
}

}  // namespace
}  // namespace tamsel::testing
