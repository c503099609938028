// The relay's listener: binds, accepts with a time-out of a second so that a
// stop request is noticed, and gives each connection its own receiver thread.
#include <algorithm>
#include <chrono>
#include <thread>

#include <boost/asio/socket_base.hpp>
#include <boost/system/system_error.hpp>

#include "core/platform_thread_name.h"
#include "core/render.h"
#include "intake/socketio_relay_server.h"
#include "intake/stop_signals.h"

namespace tamsel {

namespace {

using boost::asio::ip::tcp;

// Bounds each accept so the loop below re-checks should_exit_ and the stop signals at least once a
// second.
constexpr auto ACCEPT_TIMEOUT = std::chrono::seconds(1);
// Passed to listen: the queue of connections not yet accepted is kept to one.
constexpr int LISTEN_BACKLOG = 1;

}  // namespace

void SocketIORelayServer::start(bool install_signal_handlers) {
  // Installed before the socket opens, so a signal during binding is seen on the first loop pass.
  if (install_signal_handlers) install_stop_signal_handlers();
  try {
    open_listening_socket();
    log_message("TCP relay server listening on \n" + host_ + ":" + text_form(Json(bound_port_.load())));
    report_state();
    // Each pass either times out after ACCEPT_TIMEOUT or hands one connection to its own thread
    // and reports the new count.
    while (!should_exit_) {
      if (install_signal_handlers && stop_signal_received()) {
        log_message("Shutting down TCP relay server...");
        stop();
        break;
      }
      if (Connection conn = accept_one()) {
        serve_in_receiver_thread(std::move(conn));
        report_state();
      }
    }
  } catch (const std::exception& failure) {
    // A failure once a stop was asked for is the stop itself, not worth a line.
    if (!should_exit_) {
      log_message("Unable to start TCP relay server: " + text_form(failure));
      {
        const std::lock_guard lock(state_mutex_);
        // Kept so report_state gives observers this failure text; finish_listening fills in
        // "stopped" only when the reason is still empty.
        not_listening_reason_ = text_form(failure);
      }
      // The socket is closed and the state reported before rethrowing, so observers see the server
      // down before the caller sees the exception.
      finish_listening();
      throw;
    }
  }
  finish_listening();
}

void SocketIORelayServer::finish_listening() {
  stop();
  close_listening_socket();
  log_message("TCP relay server stopped");
  {
    const std::lock_guard lock(state_mutex_);
    if (not_listening_reason_.empty()) not_listening_reason_ = "stopped";
  }
  report_state();
}

void SocketIORelayServer::observe_state(StateObserver observer) {
  {
    const std::lock_guard lock(state_mutex_);
    state_observer_ = std::move(observer);
  }
  report_state();
}

void SocketIORelayServer::report_state(std::size_t leaving) {
  ListenState state;
  {
    const std::lock_guard lock(receivers_mutex_);
    // leaving discounts receivers on their way out: release_connection passes 1 while its
    // connection is still in the set; std::min keeps the count from wrapping, so 0 served with
    // leaving 1 gives 0.
    state.connections = served_connections_.size() - std::min(leaving, served_connections_.size());
  }
  StateObserver observer;
  {
    const std::lock_guard lock(state_mutex_);
    // Copied under the lock and called after it is released, so an observer may call observe_state
    // without blocking on state_mutex_.
    observer = state_observer_;
    // Listening means bound and not stopping; otherwise the reason falls back to "not started"
    // when none was recorded.
    state.listening = bound_port_ != 0 && !should_exit_;
    if (!state.listening) state.reason = not_listening_reason_.empty() ? "not started" : not_listening_reason_;
  }
  if (observer) observer(state);
}

void SocketIORelayServer::open_listening_socket() {
  tcp::resolver resolver(listener_runner_.context());
  // numeric_service keeps the port text from being looked up as a service name; only the first
  // endpoint found is bound.
  const auto endpoints = resolver.resolve(tcp::v4(), host_, std::to_string(port_),
                                          tcp::resolver::passive | tcp::resolver::numeric_service);
  server_socket_.emplace(listener_runner_.context());
  server_socket_->open(tcp::v4());
  // reuse_address lets a restart bind the port while earlier connections still linger in the
  // system's wait state.
  server_socket_->set_option(boost::asio::socket_base::reuse_address(true));
  server_socket_->bind(endpoints.begin()->endpoint());
  server_socket_->listen(LISTEN_BACKLOG);
  // Read back from the socket, so a configured port of 0 reports the port the system chose.
  bound_port_ = server_socket_->local_endpoint().port();
}

// One accepted connection, or none when a second passed or the relay is
// stopping. Throws on any other accept failure.
SocketIORelayServer::Connection SocketIORelayServer::accept_one() {
  if (!server_socket_) return nullptr;
  auto peer = std::make_shared<tcp::socket>(listener_runner_.context());
  const StepOutcome accepted = listener_runner_.run(
      StepLimit::within(ACCEPT_TIMEOUT), [&](auto done) { server_socket_->async_accept(*peer, done); },
      [this] {
        // The hook cancels the pending accept; an accept cancelled this way ends with
        // operation_aborted and yields no connection.
        if (server_socket_) server_socket_->cancel();
      });
  if (accepted.end == StepOutcome::End::timed_out) return nullptr;
  const boost::system::error_code accept_error = accepted.error;
  if (accept_error == boost::asio::error::operation_aborted) return nullptr;
  if (accept_error) throw boost::system::system_error(accept_error, "accept");
  return peer;
}

void SocketIORelayServer::serve_in_receiver_thread(Connection conn) {
  boost::system::error_code ignored;
  // The error is ignored: a peer that already left is logged with a default endpoint rather than
  // failing the accept.
  const tcp::endpoint peer = conn->remote_endpoint(ignored);
  log_message("Accepted TCP connection from \n" + peer.address().to_string() + ":" + text_form(Json(peer.port())));

  // Held across the thread start, so the new receiver cannot reach release_connection and erase
  // conn before it is inserted.
  const std::lock_guard lock(receivers_mutex_);
  served_connections_.insert(conn);
  try {
    std::thread([this, conn]() mutable {
      set_current_thread_name("ZelLegacyTcpReceiver");
      handle_legacy(std::move(conn));
    }).detach();
  } catch (...) {
    // If the thread cannot start, the connection leaves the set again before the failure reaches
    // start().
    served_connections_.erase(conn);
    throw;
  }
}

void SocketIORelayServer::close_listening_socket() {
  if (!server_socket_) return;
  boost::system::error_code ignored;
  server_socket_->close(ignored);
  server_socket_.reset();
}

}  // namespace tamsel
