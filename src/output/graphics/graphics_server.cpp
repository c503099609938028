/*
 * Runs the graphics server on its own thread with its own io_context. start builds a Listener that
 * opens, binds and listens at once, so any failure arrives as an exception and is turned into
 * error text. It then hooks on-air changes so that they post a page wake onto that thread, and
 * starts the thread, which runs the accept and report loops. An accepted socket becomes an HTTP
 * session only when the hub grants a connection. The destructor drops the on-air callback first,
 * then stops the io_context and joins the thread.
 */
#include "output/graphics/graphics_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstdio>
#include <optional>
#include <random>

#include "core/named_thread.h"
#include "net/platform_listening_socket.h"
#include "output/graphics/graphics_http_session.h"
#include "output/graphics/graphics_request_check.h"

namespace tamsel {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// After a failed accept (no descriptors left, say) the listener waits this long.
constexpr std::chrono::milliseconds kAcceptPause{250};

asio::ip::address bind_address(const std::string& host) {
  // "localhost" is bound as IPv4 loopback; any other host must be a literal address, or
  // make_address throws and start reports the failure.
  return asio::ip::make_address(host == "localhost" ? std::string("127.0.0.1") : host);
}

}  // namespace

std::string new_graphics_run_id() {
  // Four 32-bit draws from std::random_device, each printed as eight zero-padded hex digits.
  std::random_device device;
  std::string id;
  for (int part = 0; part < 4; ++part) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(device()));
    id += hex;
  }
  return id;
}

// The io_context, the acceptor and the report's timer; the hub outlives the
// io_context, whose pending handlers hold the sessions.
class GraphicsServer::Listener {
 public:
  // Listens on `endpoint`; throws when it cannot.
  Listener(GraphicsServer& server, const tcp::endpoint& endpoint)
      : server_(server), acceptor_(io_), pause_(io_), report_timer_(io_) {
    acceptor_.open(endpoint.protocol());
    claim_listening_address(acceptor_);
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    // The Host names a page sends carry the port listened on.
    hub_.emplace(server.on_air_, server.folders_, accepted_hosts(server.settings_.host, port()), server.limits_,
                 server.log_);
  }
  // Read from the bound socket, so with port 0 this is the port the system picked.
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  void run() {
    accept();
    look_at_report();
    io_.run();
  }
  void stop() { io_.stop(); }
  // Any thread: the pages are told on the server's thread.
  void changed() {
    // Posted rather than called, because on-air changes come from any thread, while the hub and
    // the sessions are used only on this one.
    asio::post(io_, [this] { hub_->wake_pages(); });
  }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) {
        // After a failed accept the listener waits before retrying, so a lasting failure does not
        // spin the thread.
        pause_.expires_after(kAcceptPause);
        pause_.async_wait([this](boost::system::error_code) { accept(); });
        return;
      }
      // When the hub refuses, the socket is destroyed at the end of the handler, which closes the
      // connection.
      if (hub_->take_connection()) {
        std::make_shared<GraphicsHttpSession>(boost::beast::tcp_stream(std::move(socket)), *hub_,
                                              GraphicsConnectionSlot(*hub_))
            ->start();
      }
      // Accepts again after every connection, so an accept is always pending.
      accept();
    });
  }

  void look_at_report() {
    const GraphicsPages pages = hub_->pages(std::chrono::steady_clock::now());
    // Reports the first time and afterwards only on a change; the callback runs on this thread.
    if (!reported_ || pages != *reported_) {
      reported_ = pages;
      if (server_.report_) server_.report_(pages);
    }
    report_timer_.expires_after(server_.limits_.report_every);
    report_timer_.async_wait([this](boost::system::error_code error) {
      // Any timer error, such as cancellation, ends this loop.
      if (!error) look_at_report();
    });
  }

  GraphicsServer& server_;
  // Optional, because the hub needs the listening port, which is known only after the bind in the
  // constructor body.
  std::optional<GraphicsHub> hub_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer pause_;
  asio::steady_timer report_timer_;
  std::optional<GraphicsPages> reported_;
};

GraphicsServer::GraphicsServer(GraphicsSettings settings, GraphicsFolders folders,
                               std::function<void(const std::string&)> log, GraphicsLimits limits)
    : settings_(std::move(settings)),
      folders_(std::move(folders)),
      log_(std::move(log)),
      limits_(limits),
      on_air_(new_graphics_run_id(), settings_.theme) {}

GraphicsServer::~GraphicsServer() {
  // Cleared first so that on-air changes from other threads stop reaching listener_ while it
  // stops.
  on_air_.on_change({});
  if (listener_) listener_->stop();
  if (thread_.joinable()) thread_.join();
}

void GraphicsServer::set_report(Report report) { report_ = std::move(report); }

bool GraphicsServer::start(std::string& error) {
  try {
    listener_ = std::make_unique<Listener>(*this, tcp::endpoint(bind_address(settings_.host), settings_.port));
    port_ = listener_->port();
  } catch (const std::exception& e) {
    error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " + e.what();
    listener_.reset();
    return false;
  }
  // Set only once the listener exists, because the callback dereferences listener_.
  on_air_.on_change([this] { listener_->changed(); });
  thread_ = start_named_thread("GraphicsServer", log_, [this] { listener_->run(); });
  return true;
}

}  // namespace tamsel
