// The TCP connection. Asio's blocking calls never time out, so each step runs
// as an asynchronous operation on the connection's own io_context for a
// bounded time and is cancelled when the time runs out.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "Toskar/utilities/hyperdeck_context.h"
#include "Toskar/utilities/hyperdeck_link.h"

namespace tamsel {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Each operation is started on its own and driven by run_for on the link's private io_context, so
// its completion handler runs on the calling thread and may set the caller's locals by reference.
class TcpHyperDeckLink final : public HyperDeckLink {
 public:
  // Only IP address texts are accepted; the timeout bounds the connect and is kept for every send.
  TcpHyperDeckLink(const std::string& host, unsigned short port, std::chrono::milliseconds timeout)
      : peer_(host + ":" + std::to_string(port)), write_timeout_(timeout), socket_(io_) {
    error_code error;
    const net::ip::address address = net::ip::make_address(host, error);
    if (error) throw HyperDeckError("Not an IP address: " + host);
    socket_.async_connect(tcp::endpoint(address, port), [&error](const error_code& result) { error = result; });
    run_for(timeout);
    // operation_aborted comes from the cancel that run_for issues when time runs out, so it is
    // reported as a timeout.
    if (error == net::error::operation_aborted) {
      throw HyperDeckError("Connecting to " + peer_ + " timed out after " + seconds_text(timeout) + " seconds");
    }
    if (error) throw HyperDeckError("Cannot connect to " + peer_ + ": " + error.message());
  }

  ~TcpHyperDeckLink() override {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  void send(std::string_view bytes) override {
    error_code error;
    net::async_write(socket_, net::buffer(bytes.data(), bytes.size()),
                     [&error](const error_code& result, std::size_t) { error = result; });
    run_for(write_timeout_);
    if (error == net::error::operation_aborted) throw HyperDeckError("Sending to " + peer_ + " timed out");
    if (error) throw HyperDeckError("Cannot send to " + peer_ + ": " + error.message());
  }

  // One read of up to max_bytes, with `idle` bounding this read alone.
  std::optional<std::string> read_some(std::size_t max_bytes, std::chrono::milliseconds idle) override {
    std::string block(max_bytes, '\0');
    error_code error;
    std::size_t received = 0;
    socket_.async_read_some(net::buffer(block), [&](const error_code& result, std::size_t size) {
      error = result;
      received = size;
    });
    run_for(idle);
    // The read was cancelled, so idle passed without a byte: no value, as the interface promises.
    if (error == net::error::operation_aborted) return std::nullopt;
    if (error == net::error::eof) return std::string();
    if (error) throw HyperDeckError("Cannot read from " + peer_ + ": " + error.message());
    block.resize(received);
    return block;
  }

 private:
  // Runs the one started operation to its end; when `limit` passes first, the
  // operation is cancelled and ends with operation_aborted.
  void run_for(std::chrono::milliseconds limit) {
    // A previous run leaves the context stopped, and a stopped context runs nothing until
    // restarted.
    io_.restart();
    io_.run_for(limit);
    // The context stops once its only operation has completed, so stopped means it finished within
    // the limit.
    if (io_.stopped()) return;
    error_code ignored;
    // Otherwise the operation is cancelled and the context is run without a limit until its
    // handler has run with operation_aborted, so no handler outlives this call holding references
    // to locals.
    socket_.cancel(ignored);
    io_.restart();
    io_.run();
  }

  std::string peer_;
  std::chrono::milliseconds write_timeout_;
  // Concurrency hint 1: only one thread runs it. Declared before socket_, which is built on it.
  net::io_context io_{1};
  tcp::socket socket_;
};

class TcpHyperDeckConnector final : public HyperDeckConnector {
 public:
  std::unique_ptr<HyperDeckLink> connect(const std::string& host, unsigned short port,
                                         std::chrono::milliseconds timeout) override {
    return std::make_unique<TcpHyperDeckLink>(host, port, timeout);
  }
};

}  // namespace

// One connector for the whole program, built on first use. It holds no state, and each connect
// makes its own link.
HyperDeckConnector& tcp_hyperdeck_connector() {
  static TcpHyperDeckConnector connector;
  return connector;
}

}  // namespace tamsel
