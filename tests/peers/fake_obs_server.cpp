#include "peers/fake_obs_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <variant>

#include "peers/fake_obs_replies.h"

namespace tamsel::testing {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Socket = websocket::stream<tcp::socket>;

// Reads and drops whatever comes until the client goes away: a server that
// has stopped answering but still holds the connection.
net::awaitable<void> hold(tcp::socket& socket) {
  char bytes[512];
  beast::error_code error;
  while (!error) {
    co_await socket.async_read_some(net::buffer(bytes), net::redirect_error(net::use_awaitable, error));
  }
}

net::awaitable<void> write(Socket& ws, const std::string& text) {
  co_await ws.async_write(net::buffer(text), net::use_awaitable);
}

net::awaitable<void> close(Socket& ws, const ObsClose& reason) {
  co_await ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(reason.code), reason.reason),
                          net::use_awaitable);
}

}  // namespace

class FakeObsServer::Engine {
 public:
  explicit Engine(FakeObsOptions options)
      : options_(std::move(options)),
        collection_{options_.inputs, options_.scenes, options_.program_scene, options_.obs_version},
        hang_(options_.hang),
        acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), options_.port)) {
    net::co_spawn(io_, accept_loop(), [](std::exception_ptr) {});
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Engine() {
    io_.stop();
    thread_.join();
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  void set_hang(ObsHang hang) { hang_ = hang; }

  template <class Member>
  Member copy(const Member& member) const {
    const std::lock_guard lock(mutex_);
    return member;
  }

  std::vector<std::string> inputs() const { return copy(collection_.inputs); }

  std::vector<std::string> received_;
  std::vector<Json> requests_;
  std::vector<std::string> subprotocols_;
  std::vector<int> close_codes_;

 private:
  template <class Member, class Value>
  void record(Member& member, Value value) {
    const std::lock_guard lock(mutex_);
    member.push_back(std::move(value));
  }

  net::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(net::use_awaitable);
      net::co_spawn(io_, session(std::move(socket)), [](std::exception_ptr) {});
    }
  }

  net::awaitable<std::string> read(Socket& ws) {
    beast::flat_buffer buffer;
    co_await ws.async_read(buffer, net::use_awaitable);
    std::string text = beast::buffers_to_string(buffer.data());
    record(received_, text);
    co_return text;
  }

  net::awaitable<void> session(tcp::socket socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    co_await http::async_read(socket, buffer, upgrade, net::use_awaitable);
    const std::string protocol(upgrade[http::field::sec_websocket_protocol]);
    record(subprotocols_, protocol);
    if (hang_ == ObsHang::before_upgrade) co_return co_await hold(socket);

    Socket ws(std::move(socket));
    ws.set_option(websocket::stream_base::decorator([protocol](websocket::response_type& response) {
      response.set(http::field::server, "WebSocket++/0.8.2");
      if (protocol == "obswebsocket.json") response.set(http::field::sec_websocket_protocol, protocol);
    }));
    co_await ws.async_accept(upgrade, net::use_awaitable);
    ws.text(true);
    // Called before the close is echoed, so the code is on record by the time the client's close completes.
    ws.control_callback([this, &ws](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::close) record(close_codes_, static_cast<int>(ws.reason().code));
    });
    if (hang_ == ObsHang::before_hello) co_return co_await hold(ws.next_layer());

    const std::string challenge = random_challenge();
    co_await write(ws, hello_frame(challenge, !options_.password.empty()));
    const auto identify = check_identify(co_await read(ws), options_.password, challenge);
    if (const auto* refusal = std::get_if<ObsClose>(&identify)) co_return co_await close(ws, *refusal);
    if (hang_ == ObsHang::before_identified) co_return co_await hold(ws.next_layer());
    co_await write(ws, identified_frame());
    co_await serve_requests(ws);
  }

  net::awaitable<void> serve_requests(Socket& ws) {
    for (;;) {
      const std::string text = co_await read(ws);
      std::variant<Json, ObsClose> frame;
      try {
        frame = Json::parse(text);
      } catch (const std::exception& error) {
        frame = undecodable_frame(error);
      }
      const Json* parsed = std::get_if<Json>(&frame);
      record(requests_, parsed != nullptr && parsed->is_object() ? parsed->value("d", Json()) : Json());
      if (hang_ == ObsHang::before_response) co_return co_await hold(ws.next_layer());
      co_await answer(ws, frame);
      if (hang_ == ObsHang::before_close) co_return co_await hold(ws.next_layer());
    }
  }

  net::awaitable<void> answer(Socket& ws, const std::variant<Json, ObsClose>& request) {
    if (options_.response_delay.count() > 0) {
      net::steady_timer timer(io_, options_.response_delay);
      co_await timer.async_wait(net::use_awaitable);
    }
    if (options_.noise_before_response) {
      for (const std::string& frame : noise_frames()) co_await write(ws, frame);
    }
    std::variant<std::string, ObsClose> reply;
    if (const auto* refused = std::get_if<ObsClose>(&request)) {
      reply = *refused;
    } else {
      const std::lock_guard lock(mutex_);
      reply = answer_request(std::get<Json>(request), collection_);
    }
    if (const auto* refusal = std::get_if<ObsClose>(&reply)) co_return co_await close(ws, *refusal);
    co_await write(ws, std::get<std::string>(reply));
  }

  FakeObsOptions options_;
  FakeObsCollection collection_;
  std::atomic<ObsHang> hang_;
  mutable std::mutex mutex_;
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

FakeObsServer::FakeObsServer(FakeObsOptions options) : engine_(std::make_unique<Engine>(std::move(options))) {}

FakeObsServer::~FakeObsServer() = default;

unsigned short FakeObsServer::port() const { return engine_->port(); }

void FakeObsServer::set_hang(ObsHang hang) { engine_->set_hang(hang); }

std::vector<std::string> FakeObsServer::received() const { return engine_->copy(engine_->received_); }

std::vector<Json> FakeObsServer::requests() const { return engine_->copy(engine_->requests_); }

std::vector<std::string> FakeObsServer::subprotocols() const { return engine_->copy(engine_->subprotocols_); }

std::vector<int> FakeObsServer::client_close_codes() const { return engine_->copy(engine_->close_codes_); }

std::vector<std::string> FakeObsServer::inputs() const { return engine_->inputs(); }

}  // namespace tamsel::testing
