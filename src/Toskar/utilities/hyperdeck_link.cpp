/*
 * Opens HyperDeck connections over plain TCP, bounding each connect, write and read by running it
 * as an asynchronous step on the link's own deadline runner. The shared connector builds a fresh
 * link for each connect call; that link owns its runner and socket and closes the socket when
 * destroyed. A failed or overdue step becomes a HyperDeckError, except in read_some, where a
 * timeout gives no value and end of stream an empty string. The context's default connector and
 * console are resolved here as well.
 */
#include "Toskar/utilities/hyperdeck_link.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <iostream>

#include "core/console.h"
#include "core/render.h"
#include "net/deadline_runner.h"
#include "net/tcp_no_delay.h"

namespace tamsel {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// The TCP connection: every step runs on the link's deadline runner.
class TcpHyperDeckLink final : public HyperDeckLink {
 public:
  // The host must be an IP address text and no name lookup is done. The same timeout bounds the
  // connect and, kept in write_timeout_, every later send.
  TcpHyperDeckLink(const std::string& host, unsigned short port, std::chrono::milliseconds timeout)
      : peer_(host + ":" + text_form(Json(port))), write_timeout_(timeout), socket_(runner_.context()) {
    error_code error;
    const net::ip::address address = net::ip::make_address(host, error);
    if (error) throw HyperDeckError("Not an IP address: " + host);
    // step throws when the connect fails or its allowance passes, so a constructed link is always
    // connected.
    step("connect to " + peer_, timeout, [&](auto done) { socket_.async_connect(tcp::endpoint(address, port), done); });
    send_without_delay(socket_);
  }

  // Errors are ignored so that destruction never throws, even when the peer has already gone.
  ~TcpHyperDeckLink() override {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  void send(std::string_view bytes) override {
    // The write reads `bytes` in place, so they must stay alive until step returns; async_write
    // completes only once every byte is written or an error occurs.
    step("sending to " + peer_, write_timeout_,
         [&](auto done) { net::async_write(socket_, net::buffer(bytes.data(), bytes.size()), done); });
  }

  // `idle` bounds this one read only, so a reply that keeps trickling in is never cut off here.
  std::optional<std::string> read_some(std::size_t max_bytes, std::chrono::milliseconds idle) override {
    std::string block(max_bytes, '\0');
    std::size_t received = 0;
    const StepLimit limit = StepLimit::within(idle);
    const StepOutcome outcome = run(limit, [&](auto done) {
      socket_.async_read_some(net::buffer(block), [&received, done](const error_code& result, std::size_t size) {
        received = size;
        done(result);
      });
    });
    // A timeout is no error here: it gives no value, as the interface promises.
    if (outcome.end == StepOutcome::End::timed_out) return std::nullopt;
    // End of stream gives the empty string that marks a closed connection.
    if (outcome.error == net::error::eof) return std::string();
    if (!outcome.succeeded()) throw HyperDeckError(step_failure("reading from " + peer_, outcome, limit).what());
    block.resize(received);
    return block;
  }

 private:
  template <class Start>
  StepOutcome run(const StepLimit& limit, Start start) {
    // The lambda cancels whatever operation is pending on the socket; it is handed to the runner
    // together with the limit.
    return runner_.run(limit, start, [this] {
      error_code ignored;
      socket_.cancel(ignored);
    });
  }

  template <class Start>
  void step(const std::string& what, std::chrono::milliseconds allowance, Start start) {
    const StepLimit limit = StepLimit::within(allowance);
    const StepOutcome outcome = run(limit, start);
    if (!outcome.succeeded()) throw HyperDeckError(step_failure(what, outcome, limit).what());
  }

  // "host:port", used in every error message.
  std::string peer_;
  std::chrono::milliseconds write_timeout_;
  // Declared before socket_ so that it is built first: the socket is constructed on its context.
  DeadlineRunner runner_;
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

HyperDeckConnector& tcp_hyperdeck_connector() {
  static TcpHyperDeckConnector connector;
  return connector;
}

HyperDeckConnector& HyperDeckContext::connector_to_use() const {
  return connector != nullptr ? *connector : tcp_hyperdeck_connector();
}

void HyperDeckContext::console_line(std::string_view text) const {
  tamsel::console_line(text, console != nullptr ? *console : std::cout);
}

}  // namespace tamsel
