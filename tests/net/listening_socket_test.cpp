// A listening socket's claim on its address: while the relay listens, no
// second socket binds the same address, whatever options it sets (on Windows
// SO_REUSEADDR alone would let it).
#include "net/platform_listening_socket.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/socket_base.hpp>

#include "support/case_name.h"

namespace tamsel {
namespace {

using boost::asio::ip::tcp;

// The three ways the second socket is prepared before its bind: the same claim the relay makes,
// SO_REUSEADDR through asio's reuse_address option, or no option at all.
enum class SecondSocket { claims_like_the_relay, reuses_the_address, sets_nothing };

struct SecondSocketCase {
  const char* name;
  SecondSocket options;
};

class AddressInUse : public ::testing::TestWithParam<SecondSocketCase> {};

TEST_P(AddressInUse, ASecondSocketCannotBindTheRelaysAddress) {
  boost::asio::io_context context;
  const tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
  tcp::acceptor relay(context);
  relay.open(tcp::v4());
  // The claim comes after open and before bind, because address options such as SO_REUSEADDR must
  // be set before the bind they govern; the relay then binds port 0, so the system picks a free
  // port and local_endpoint reports it.
  claim_listening_address(relay);
  relay.bind(loopback);
  relay.listen();

  tcp::acceptor second(context);
  second.open(tcp::v4());
  if (GetParam().options == SecondSocket::claims_like_the_relay) claim_listening_address(second);
  if (GetParam().options == SecondSocket::reuses_the_address) {
    second.set_option(boost::asio::socket_base::reuse_address(true));
  }
  boost::system::error_code error;
  // The error_code overload turns a refused bind into a value instead of an exception; any error
  // passes, since the test only checks that the bind did not succeed, and the message names the
  // port the second socket took.
  second.bind(relay.local_endpoint(), error);
  EXPECT_TRUE(error) << "the second socket bound port " << relay.local_endpoint().port();
}

// Each row runs the same test once, with the row's name as the case's name.
INSTANTIATE_TEST_SUITE_P(Options, AddressInUse,
                         ::testing::Values(SecondSocketCase{"ClaimsLikeTheRelay", SecondSocket::claims_like_the_relay},
                                           SecondSocketCase{"ReusesTheAddress", SecondSocket::reuses_the_address},
                                           SecondSocketCase{"SetsNothing", SecondSocket::sets_nothing}),
                         testing::CaseName());

}  // namespace
}  // namespace tamsel
