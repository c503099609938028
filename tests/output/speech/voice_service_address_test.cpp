// The online services' addresses taken apart.
#include <gtest/gtest.h>

#include "output/speech/voice_tls_transport.h"
#include "support/case_name.h"

namespace tamsel::testing {
namespace {

struct AddressCase {
  const char* name;
  const char* url;
  const char* scheme;
  // host "" when the address is refused
  const char* host;
  const char* port;
  const char* target;
};

class ServiceAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServiceAddressTest, IsTakenApartOrRefused) {
  const AddressCase& c = GetParam();
  if (std::string(c.host).empty()) {
    EXPECT_THROW(parse_service_address(c.url, c.scheme), std::invalid_argument);
    return;
  }
  const ServiceAddress address = parse_service_address(c.url, c.scheme);
  EXPECT_EQ(address.host, c.host);
  EXPECT_EQ(address.port, c.port);
  EXPECT_EQ(address.target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ServiceAddressTest,
    ::testing::Values(
        AddressCase{"default_port", "wss://speech.example/consumer/v1?a=1", "wss", "speech.example", "443",
                    "/consumer/v1?a=1"},
        AddressCase{"port", "https://127.0.0.1:8443/cognitiveservices/v1", "https", "127.0.0.1", "8443",
                    "/cognitiveservices/v1"},
        AddressCase{"ipv6", "wss://[::1]:9443/v1", "wss", "::1", "9443", "/v1"},
        AddressCase{"no_path", "https://127.0.0.1:9", "https", "127.0.0.1", "9", "/"},
        AddressCase{"only_a_query", "wss://127.0.0.1?x=1", "wss", "127.0.0.1", "443", "/?x=1"},
        AddressCase{"plain_websocket", "ws://127.0.0.1/v1", "wss", "", "", ""},
        AddressCase{"plain_http", "http://127.0.0.1/v1", "https", "", "", ""},
        AddressCase{"no_host", "wss://:9/v1", "wss", "", "", ""},
        AddressCase{"port_not_a_number", "wss://127.0.0.1:x/v1", "wss", "", "", ""},
        AddressCase{"empty_port", "wss://127.0.0.1:/v1", "wss", "", "", ""},
        AddressCase{"user_info", "https://key@127.0.0.1/v1", "https", "", "", ""}),
    CaseName());

}  // namespace
}  // namespace tamsel::testing
