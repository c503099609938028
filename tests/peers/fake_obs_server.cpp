/*
 * Runs an obs-websocket server for tests on a loopback port, with one io_context on its own
 * thread. An accept coroutine spawns one session per connection. Each session reads the HTTP
 * upgrade, accepts the WebSocket, sends the Hello, checks the Identify and then loops reading
 * requests, recording each and answering it from fake_obs_replies. The test thread steers sessions
 * through the atomic hang_, the freeze flag and tasks posted to the server thread. It reads what
 * was recorded through copies taken under mutex_, the same lock that guards the collection that
 * requests change.
 */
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
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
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
  // Ends only when a read fails, that is when the client closes or drop_sessions closes the
  // socket.
  char bytes[512];
  beast::error_code error;
  while (!error) {
    co_await socket.async_read_some(net::buffer(bytes), net::redirect_error(net::use_awaitable, error));
  }
}

net::awaitable<void> write(Socket& ws, const std::string& text) {
  // Errors are not redirected here, so a failed write throws and ends the session's coroutine.
  co_await ws.async_write(net::buffer(text), net::use_awaitable);
}

net::awaitable<void> close(Socket& ws, const ObsClose& reason) {
  // The integer code is passed through unchecked, so OBS's 4000-range codes reach the client as
  // they are.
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
    // Exceptions that end the coroutine are discarded.
    net::co_spawn(io_, accept_loop(), [](std::exception_ptr) {});
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Engine() {
    // Thaw first: while frozen, the server thread is blocked inside the freeze handler, where
    // stop() cannot reach it, so join would never return.
    thaw();
    io_.stop();
    thread_.join();
  }

  void freeze() {
    {
      const std::lock_guard lock(freeze_mutex_);
      frozen_ = true;
    }
    // The posted handler occupies the only thread running io_, so no coroutine runs until thaw().
    // Nothing is read, ponged or answered in the meantime.
    net::post(io_, [this] {
      std::unique_lock lock(freeze_mutex_);
      thawed_.wait(lock, [this] { return !frozen_; });
    });
  }

  void thaw() {
    {
      const std::lock_guard lock(freeze_mutex_);
      frozen_ = false;
    }
    // Notified after releasing the lock. The wait's predicate covers spurious wake-ups.
    thawed_.notify_all();
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  // Sessions read hang_ at each step, so a new value affects each session from its next step on.
  void set_hang(ObsHang hang) { hang_ = hang; }

  // Runs `action` on the server's thread and waits for it.
  template <class Action>
  void on_server_thread(Action action) {
    // Captures by reference are safe because the caller waits for done. Calling this from the
    // server thread, or while frozen, would block until the server thread runs the task.
    std::promise<void> done;
    net::post(io_, [&] {
      action();
      done.set_value();
    });
    done.get_future().wait();
  }

  void drop_sessions() {
    on_server_thread([this] {
      // Closes only the TCP socket, with no close frame. The pending reads fail, and each session
      // removes itself from open_ as it ends.
      for (Socket* ws : open_) beast::get_lowest_layer(*ws).close();
    });
  }

  void change_password(std::string password) {
    on_server_thread([this, &password] {
      // The password changes before the sessions close, so clients that reconnect get a Hello that
      // asks for the new one. The move is valid because the caller is still waiting.
      options_.password = std::move(password);
      for (Socket* ws : open_) {
        ws->async_close(websocket::close_reason(websocket::close_code::going_away, "Server stopping."),
                        [](beast::error_code) {});
      }
    });
  }

  template <class Member>
  Member copy(const Member& member) const {
    const std::lock_guard lock(mutex_);
    return member;
  }

  std::vector<std::string> inputs() const { return copy(collection_.inputs); }

  // Public so FakeObsServer's accessors can pass them to copy(); they are written only on the
  // server thread, under mutex_.
  std::vector<std::string> received_;
  std::vector<Json> requests_;
  std::vector<std::size_t> batch_sizes_;
  std::vector<std::string> subprotocols_;
  std::vector<int> close_codes_;
  std::size_t sessions_ = 0;
  std::size_t pings_ = 0;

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
    // A fresh buffer for each message. The text is recorded before it is checked, so received()
    // also shows frames that lead to a close.
    beast::flat_buffer buffer;
    co_await ws.async_read(buffer, net::use_awaitable);
    std::string text = beast::buffers_to_string(buffer.data());
    record(received_, text);
    co_return text;
  }

  net::awaitable<void> session(tcp::socket socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    // The upgrade is read by hand so its subprotocol can be recorded, and before_upgrade can hang
    // before the handshake is answered.
    co_await http::async_read(socket, buffer, upgrade, net::use_awaitable);
    const std::string protocol(upgrade[http::field::sec_websocket_protocol]);
    record(subprotocols_, protocol);
    if (hang_ == ObsHang::before_upgrade) co_return co_await hold(socket);

    Socket ws(std::move(socket));
    ws.set_option(websocket::stream_base::decorator([protocol](websocket::response_type& response) {
      response.set(http::field::server, "WebSocket++/0.8.2");
      // Only the exact subprotocol "obswebsocket.json" is echoed back; any other offer gets no
      // subprotocol header.
      if (protocol == "obswebsocket.json") response.set(http::field::sec_websocket_protocol, protocol);
    }));
    co_await ws.async_accept(upgrade, net::use_awaitable);
    // Frames written from here on are text frames.
    ws.text(true);
    {
      const std::lock_guard lock(mutex_);
      ++sessions_;
    }
    // Open until the coroutine ends, however it ends.
    open_.insert(&ws);
    // Not an owner: ws lives on this coroutine's frame, and the deleter only erases its address
    // from open_.
    const std::unique_ptr<Socket, std::function<void(Socket*)>> forget(&ws, [this](Socket* gone) { open_.erase(gone); });
    // Called before the close is echoed, so the code is on record by the time the client's close completes.
    ws.control_callback([this, &ws](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::close) record(close_codes_, static_cast<int>(ws.reason().code));
      if (kind == websocket::frame_type::ping) {
        const std::lock_guard lock(mutex_);
        ++pings_;
      }
    });
    if (hang_ == ObsHang::before_hello) co_return co_await hold(ws.next_layer());

    // A new challenge for each session. The Hello asks for authentication according to the
    // password at this moment, so it follows change_password.
    const std::string challenge = random_challenge();
    co_await write(ws, hello_frame(challenge, !options_.password.empty()));
    const auto identify = check_identify(co_await read(ws), options_.password, challenge);
    if (const auto* refusal = std::get_if<ObsClose>(&identify)) co_return co_await close(ws, *refusal);
    // before_identified reads and accepts the Identify but never sends Identified.
    if (hang_ == ObsHang::before_identified) co_return co_await hold(ws.next_layer());
    co_await write(ws, identified_frame());
    co_await serve_requests(ws);
  }

  net::awaitable<void> serve_requests(Socket& ws) {
    for (;;) {
      const std::string text = co_await read(ws);
      // A frame that fails to parse is kept as its close, so answer() sends it after the usual
      // recording and hang checks.
      std::variant<Json, ObsClose> frame;
      try {
        frame = Json::parse(text);
      } catch (const std::exception& error) {
        frame = undecodable_frame(error);
      }
      const Json* parsed = std::get_if<Json>(&frame);
      // For a batch (op 8), each inner request and the batch size are recorded. Any other frame
      // records its "d", or a null Json when it is not an object.
      if (parsed != nullptr && parsed->is_object() && parsed->value("op", -1) == 8) {
        const Json requests = parsed->value("d", Json::object()).value("requests", Json::array());
        for (const Json& request : requests) record(requests_, request);
        record(batch_sizes_, requests.size());
      } else {
        record(requests_, parsed != nullptr && parsed->is_object() ? parsed->value("d", Json()) : Json());
      }
      // Recording comes first, so requests() lists the request a hung session never answered.
      if (hang_ == ObsHang::before_response) co_return co_await hold(ws.next_layer());
      co_await answer(ws, frame);
      if (hang_ == ObsHang::before_close) co_return co_await hold(ws.next_layer());
    }
  }

  net::awaitable<void> answer(Socket& ws, const std::variant<Json, ObsClose>& request) {
    // The delay comes first, then the noise frames, then the reply.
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
      // collection_ is guarded because the test thread reads it through inputs() while requests
      // change it.
      const std::lock_guard lock(mutex_);
      const Json& frame = std::get<Json>(request);
      const bool batch = frame.is_object() && frame.value("op", -1) == 8;
      reply = batch ? answer_batch(frame, collection_) : answer_request(frame, collection_);
    }
    // After a close, the loop's next read throws and the session ends.
    if (const auto* refusal = std::get_if<ObsClose>(&reply)) co_return co_await close(ws, *refusal);
    co_await write(ws, std::get<std::string>(reply));
  }

  FakeObsOptions options_;
  FakeObsCollection collection_;
  // Atomic because set_hang stores from the test thread while sessions load it on the server
  // thread.
  std::atomic<ObsHang> hang_;
  // The sessions open now; the server's thread only.
  std::set<Socket*> open_;
  std::mutex freeze_mutex_;
  std::condition_variable thawed_;
  // Guarded by freeze_mutex_, and waited on through thawed_ by the handler that freeze() posts.
  bool frozen_ = false;
  mutable std::mutex mutex_;
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

FakeObsServer::FakeObsServer(FakeObsOptions options) : engine_(std::make_unique<Engine>(std::move(options))) {}

FakeObsServer::~FakeObsServer() = default;

unsigned short FakeObsServer::port() const { return engine_->port(); }

void FakeObsServer::set_hang(ObsHang hang) { engine_->set_hang(hang); }

void FakeObsServer::freeze() { engine_->freeze(); }

void FakeObsServer::thaw() { engine_->thaw(); }

void FakeObsServer::drop_sessions() { engine_->drop_sessions(); }

void FakeObsServer::change_password(std::string password) { engine_->change_password(std::move(password)); }

std::vector<std::string> FakeObsServer::received() const { return engine_->copy(engine_->received_); }

std::vector<Json> FakeObsServer::requests() const { return engine_->copy(engine_->requests_); }

std::vector<std::size_t> FakeObsServer::batch_sizes() const { return engine_->copy(engine_->batch_sizes_); }

std::size_t FakeObsServer::sessions() const { return engine_->copy(engine_->sessions_); }

std::size_t FakeObsServer::pings() const { return engine_->copy(engine_->pings_); }

std::vector<std::string> FakeObsServer::subprotocols() const { return engine_->copy(engine_->subprotocols_); }

std::vector<int> FakeObsServer::client_close_codes() const { return engine_->copy(engine_->close_codes_); }

std::vector<std::string> FakeObsServer::inputs() const { return engine_->inputs(); }

}  // namespace tamsel::testing
