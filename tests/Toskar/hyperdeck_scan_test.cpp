// Address arithmetic and the port scan, over loopback addresses only.
#include "Toskar/utilities/hyperdeck_scan.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "Toskar/hyperdeck_test_connectors.h"
#include "peers/fake_hyperdeck_server.h"

namespace tamsel {
namespace {

using testing::FakeHyperDeckServer;
using testing::RecordingConnector;
using namespace std::chrono_literals;

struct AddressCase {
  const char* ip;
  std::uint32_t number;
  // The address int_to_ip prints back. It differs from ip when a part carries or has leading
  // zeros.
  const char* canonical;
};

class IpToInt : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IpToInt, ConvertsBothWays) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(ip_to_int(c.ip), c.number);
  EXPECT_EQ(int_to_ip(c.number), c.canonical);
}

INSTANTIATE_TEST_SUITE_P(Addresses, IpToInt, ::testing::Values(
    AddressCase{"0.0.0.0", 0U, "0.0.0.0"},
    AddressCase{"127.0.0.1", 2130706433U, "127.0.0.1"},
    AddressCase{"10.0.0.254", 167772414U, "10.0.0.254"},
    AddressCase{"10.0.0.255", 167772415U, "10.0.0.255"},
    AddressCase{"10.0.1.0", 167772416U, "10.0.1.0"},
    AddressCase{"10.0.0.256", 167772416U, "10.0.1.0"},
    AddressCase{"10.0.0.300", 167772460U, "10.0.1.44"},
    AddressCase{"0.0.0.16909060", 16909060U, "1.2.3.4"},
    AddressCase{"255.255.255.255", 4294967295U, "255.255.255.255"},
    AddressCase{"007.0.0.01", 117440513U, "7.0.0.1"}));

class IpToIntRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(IpToIntRejects, TextsThatAreNotFourNumbersInRange) {
  EXPECT_THROW(ip_to_int(GetParam()), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Malformed, IpToIntRejects, ::testing::Values(
    "", "10.0.0", "10.0.0.1.2", "10..0.1", "10.0.0.", "a.b.c.d", "10.0.0.1x", " 10.0.0.1", "10.0.0.-1",
    "255.255.255.256", "256.0.0.0", "1.2.3.99999999999999999999"));

class ScanPort : public ::testing::Test {
 protected:
  // Gives a one-second reply wait; a nullptr connector means plain TCP.
  HyperDeckContext context_with(HyperDeckConnector* connector) {
    return testing::quick_context(connector, console_, 1000ms);
  }
  std::ostringstream console_;
};

TEST_F(ScanPort, FindsTheListeningLoopbackAddress) {
  FakeHyperDeckServer device;
  const auto found = scan_port_9993("127.0.0.1", "127.0.0.3", device.port(), 1.0, context_with(nullptr));
  EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.1"}));
  EXPECT_EQ(console_.str(), "Try: 127.0.0.1\nSuccess: 127.0.0.1\nTry: 127.0.0.2\nTry: 127.0.0.3\n");
  // The scan only connects, so the fake receives no line.
  EXPECT_TRUE(device.received().empty());
}

TEST_F(ScanPort, CrossesAByteBoundaryInAscendingOrder) {
  RecordingConnector connector;
  // A 0.25 second time-out must reach each request as 250 ms.
  const auto found = scan_port_9993("127.0.0.254", "127.0.1.1", 9993, 0.25, context_with(&connector));
  EXPECT_TRUE(found.empty());
  std::vector<std::string> hosts;
  for (const auto& request : connector.requests) {
    hosts.push_back(request.host);
    EXPECT_EQ(request.port, 9993);
    EXPECT_EQ(request.timeout, 250ms);
  }
  // Both ends are inclusive, and the scan steps past .255 into the next third byte.
  EXPECT_EQ(hosts, (std::vector<std::string>{"127.0.0.254", "127.0.0.255", "127.0.1.0", "127.0.1.1"}));
  EXPECT_EQ(console_.str(), "Try: 127.0.0.254\nTry: 127.0.0.255\nTry: 127.0.1.0\nTry: 127.0.1.1\n");
}

TEST_F(ScanPort, StartAboveEndTriesNothing) {
  RecordingConnector connector;
  // A start above the end gives an empty range, not an error, and prints nothing.
  EXPECT_TRUE(scan_port_9993("127.0.0.5", "127.0.0.1", 9993, 1.0, context_with(&connector)).empty());
  EXPECT_TRUE(connector.requests.empty());
  EXPECT_EQ(console_.str(), "");
}

TEST_F(ScanPort, BadRangeOrTimeOutFailsBeforeTryingAnything) {
  RecordingConnector connector;
  const HyperDeckContext context = context_with(&connector);
  EXPECT_THROW(scan_port_9993("127.0.0", "127.0.0.1", 9993, 1.0, context), std::invalid_argument);
  EXPECT_THROW(scan_port_9993("127.0.0.1", "localhost", 9993, 1.0, context), std::invalid_argument);
  // A negative time-out is rejected just like a bad address.
  EXPECT_THROW(scan_port_9993("127.0.0.1", "127.0.0.1", 9993, -1.0, context), std::invalid_argument);
  // Validation happens before any connection attempt or console line.
  EXPECT_TRUE(connector.requests.empty());
  EXPECT_EQ(console_.str(), "");
}

}  // namespace
}  // namespace tamsel
