// The plain TCP connection's bounds, on loopback.
#include "Toskar/utilities/hyperdeck_link.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// A listener on 127.0.0.1 that never accepts: once its backlog is full, the
// system drops further connection requests, so they hang until given up.
class StuckListener {
 public:
  StuckListener() : acceptor_(io_) {
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    // A backlog of 0 lets the system queue only a few connections before it drops further
    // requests.
    acceptor_.listen(0);
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  tcp::acceptor& acceptor() { return acceptor_; }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_;
};

TEST(TcpHyperDeckLink, ConnectingIsBounded) {
  StuckListener listener;
  // The links are kept alive so their queued connections keep the backlog full.
  std::vector<std::unique_ptr<HyperDeckLink>> queued;
  std::string failure;
  // The loop makes at most sixteen attempts and stops at the first failure. If none fails, the
  // expectation below sees an empty string.
  for (int attempt = 0; attempt < 16 && failure.empty(); ++attempt) {
    try {
      queued.push_back(tcp_hyperdeck_connector().connect("127.0.0.1", listener.port(), 300ms));
    } catch (const HyperDeckError& error) {
      failure = error.what();
    }
  }
  // The message names the host, the port and the time-out in milliseconds.
  EXPECT_EQ(failure, "connect to 127.0.0.1:" + std::to_string(listener.port()) + " timed out after 300 ms");
}

TEST(TcpHyperDeckLink, ReadTellsSilenceFromCloseAndKeepsBytes) {
  StuckListener listener;
  // The connect completes into the backlog, and accept then hands the test the other end.
  const auto link = tcp_hyperdeck_connector().connect("127.0.0.1", listener.port(), EVENT_WAIT_LIMIT);
  tcp::socket peer = listener.acceptor().accept();

  // Nothing has been written yet, so the 100 ms wait runs out and gives nullopt, not an empty
  // string.
  EXPECT_EQ(link->read_some(1024, 100ms), std::nullopt);
  net::write(peer, net::buffer(std::string("200 ok\r\n")));
  EXPECT_EQ(link->read_some(1024, EVENT_WAIT_LIMIT), "200 ok\r\n");
  link->send("ping\n");
  char line[5];
  net::read(peer, net::buffer(line));
  EXPECT_EQ(std::string(line, 5), "ping\n");
  peer.close();
  // After the peer closes, the read gives an empty string, which is how close is told apart from
  // silence.
  EXPECT_EQ(link->read_some(1024, EVENT_WAIT_LIMIT), "");
}

TEST(TcpHyperDeckLink, RefusedAndMalformedAddressesFail) {
  StuckListener listener;
  // Nothing listens on 127.0.0.2 at this port.
  EXPECT_THROW(tcp_hyperdeck_connector().connect("127.0.0.2", listener.port(), 2000ms), HyperDeckError);
  // An address that cannot be parsed must also surface as HyperDeckError, not as another
  // exception.
  EXPECT_THROW(tcp_hyperdeck_connector().connect("127.0.0.999", listener.port(), 2000ms), HyperDeckError);
}

}  // namespace
}  // namespace tamsel
