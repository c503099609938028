/*
 * Runs a line-based TCP test peer: an Engine binds a loopback acceptor and drives one io_context
 * on its own thread, where an accept coroutine spawns one session coroutine per client. Each
 * session reads lines ending in LF or CR LF, records them under a mutex so the test thread can
 * read them, and answers with a scripted reply whose pieces are written with a timer pause between
 * them. The public class only forwards to the Engine, which stops the context and joins its thread
 * when destroyed.
 */
#include "peers/fake_hyperdeck_server.h"

#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <thread>

namespace tamsel::testing {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// The reply for any command line without a scripted entry. reply_to returns a reference to it, so
// it must outlive every session.
const FakeHyperDeckReply SYNTAX_ERROR{{"100 syntax error\r\n"}};

}  // namespace

class FakeHyperDeckServer::Engine {
 public:
  explicit Engine(FakeHyperDeckOptions options)
      : options_(std::move(options)), acceptor_(io_, tcp::endpoint(net::ip::make_address(options_.address), 0)) {
    net::co_spawn(io_, accept_loop(), net::detached);
    // The pending accept gives run() work, so the thread keeps running until the destructor stops
    // it.
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Engine() {
    // stop() makes run() return without resuming the suspended coroutines; join then waits for the
    // thread to finish.
    io_.stop();
    thread_.join();
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  std::vector<std::string> received() const {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  net::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(net::use_awaitable);
      net::co_spawn(io_, session(std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> session(tcp::socket socket) {
    std::string buffer;
    error_code error;
    for (;;) {
      // size counts up to and including the '\n', and bytes past it stay in buffer. If
      // "stop\r\nplay\n" arrives at once, size is 6 and the line becomes "stop". "play\n" stays in
      // buffer, and the next read finds its delimiter without waiting.
      const std::size_t size = co_await net::async_read_until(socket, net::dynamic_buffer(buffer), '\n',
                                                              net::redirect_error(net::use_awaitable, error));
      if (error) co_return;
      std::string line = buffer.substr(0, size - 1);
      buffer.erase(0, size);
      if (line.ends_with('\r')) line.pop_back();
      // Recorded before replying, so the line shows in received() even when the reply cannot be
      // written.
      record(line);
      const FakeHyperDeckReply reply =
          line.starts_with("protocol version:") ? FakeHyperDeckReply{{options_.protocol_response}} : reply_to(line);
      if (!co_await write_pieces(socket, reply.pieces)) co_return;
      if (reply.close_after) co_return;
    }
  }

  net::awaitable<bool> write_pieces(tcp::socket& socket, const std::vector<std::string>& pieces) {
    error_code error;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
      if (index > 0) {
        // The pause comes before each piece except the first, so n pieces wait n-1 times. Three
        // pieces at 50 ms spend 100 ms waiting.
        net::steady_timer pause(io_, options_.piece_pause);
        co_await pause.async_wait(net::use_awaitable);
      }
      co_await net::async_write(socket, net::buffer(pieces[index]), net::redirect_error(net::use_awaitable, error));
      if (error) co_return false;
    }
    co_return true;
  }

  const FakeHyperDeckReply& reply_to(const std::string& command) const {
    const auto found = options_.replies.find(command);
    return found != options_.replies.end() ? found->second : SYNTAX_ERROR;
  }

  void record(std::string line) {
    const std::lock_guard lock(mutex_);
    received_.push_back(std::move(line));
  }

  FakeHyperDeckOptions options_;
  net::io_context io_{1};
  tcp::acceptor acceptor_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
};

FakeHyperDeckServer::FakeHyperDeckServer(FakeHyperDeckOptions options)
    : engine_(std::make_unique<Engine>(std::move(options))) {}

FakeHyperDeckServer::~FakeHyperDeckServer() = default;

unsigned short FakeHyperDeckServer::port() const { return engine_->port(); }

std::vector<std::string> FakeHyperDeckServer::received() const { return engine_->received(); }

}  // namespace tamsel::testing
