#include "intake/legacy_tcp_relay.h"

#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "core/console.h"
#include "core/log_file.h"
#include "core/named_thread.h"
#include "core/platform_descriptors.h"
#include "core/platform_memory.h"
#include "core/render.h"
#include "core/text.h"
#include "intake/legacy_line_buffer.h"
#include "intake/legacy_relay_lines.h"
#include "intake/stop_signals.h"
#include "net/platform_listening_socket.h"

namespace tamsel {

namespace {

using boost::asio::ip::tcp;

constexpr auto ACCEPT_TIMEOUT = std::chrono::seconds(1);
// While accepting fails the listening socket stays ready, so each attempt
// fails at once: the listener pauses between attempts instead of spinning.
constexpr auto ACCEPT_RETRY_PAUSE = std::chrono::milliseconds(250);
constexpr int LISTEN_BACKLOG = boost::asio::socket_base::max_listen_connections;

constexpr std::size_t READ_SIZE = 4096;

// Gives the memory of a long line's texts and value back once the line is
// handled, so that one huge line does not stay resident after it.
class LongLineMemory {
 public:
  explicit LongLineMemory(std::size_t line_size) : long_line_(line_size > MAX_LOGGED_MESSAGE_BYTES) {}
  ~LongLineMemory() {
    if (long_line_) return_freed_memory();
  }
  LongLineMemory(const LongLineMemory&) = delete;
  LongLineMemory& operator=(const LongLineMemory&) = delete;

 private:
  bool long_line_;
};

// Whole seconds of a quiet time, for a log line.
std::string quiet_seconds(std::chrono::steady_clock::duration quiet_for) {
  return text_form(Json(std::chrono::duration_cast<std::chrono::seconds>(quiet_for).count()));
}

}  // namespace

std::chrono::milliseconds relay_idle_limit(const SettingsSection& relay) {
  return setting_seconds(relay, "idleSeconds",
                         std::chrono::duration_cast<std::chrono::seconds>(SocketIORelayServer::DEFAULT_IDLE_LIMIT),
                         "Relay idle time-out idleSeconds");
}

SocketIORelayServer::SocketIORelayServer(std::string host, unsigned short port, MessageHandler message_handler,
                                         std::ostream& console)
    : host_(std::move(host)),
      port_(port),
      message_handler_(std::move(message_handler)),
      console_(console),
      logger_(std::filesystem::current_path(), console) {}

SocketIORelayServer::~SocketIORelayServer() {
  stop();
  receivers_.shut_down_and_wait();
}

void SocketIORelayServer::stop() {
  should_exit_ = true;
  {
    // Shutting the connection down wakes its receiver, which then closes it:
    // closing it here could free the descriptor under the receiver's read.
    const std::lock_guard lock(slot_mutex_);
    if (legacy_conn_) {
      boost::system::error_code ignored;
      legacy_conn_->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
      legacy_conn_.reset();
    }
  }
  boost::asio::post(listener_runner_.context(), [this] {
    close_listening_socket();
    listener_runner_.cancel_current();
  });
}

void SocketIORelayServer::from_modern_to_legacy(const std::string& data) {
  Connection conn;
  {
    const std::lock_guard lock(slot_mutex_);
    conn = legacy_conn_;
  }
  if (!conn) return;
  log_message("TO LEGACY: " + data);
  const std::lock_guard writing(write_mutex_);
  const StepLimit limit = StepLimit::within(LEGACY_WRITE_LIMIT);
  const StepOutcome sent = legacy_writes_.run(
      limit, [&](auto done) { boost::asio::async_write(*conn, boost::asio::buffer(data), done); },
      [&] {
        boost::system::error_code ignored;
        conn->cancel(ignored);
      });
  if (!sent.succeeded()) {
    log_message("Failed sending to legacy client: " + text_form(step_failure("write", sent, limit)));
  }
}

void SocketIORelayServer::log_message(const std::string& message, bool do_print) {
  logger_.log_message(message, do_print);
}

// The relay's listener: binds, accepts with a time-out of a second so that a
// stop request is noticed, and gives each connection its own receiver thread.

void SocketIORelayServer::start(bool install_signal_handlers, BindFailure bind_failure) {
  if (install_signal_handlers) install_stop_signal_handlers();
  try {
    if (!bind_listening_socket(bind_failure, install_signal_handlers)) {
      set_not_listening_reason("");
      finish_listening();
      return;
    }
    log_message("TCP relay server listening on \n" + host_ + ":" + text_form(Json(bound_port_.load())));
    report_state();
    while (!stop_requested(install_signal_handlers)) {
      close_quiet_connections();
      // Once short, it waits for twice as many, so that one descriptor opened
      // and closed elsewhere does not start and end an outage each time.
      const std::size_t needed = failed_accepts_ > 0 ? 2 * DESCRIPTORS_KEPT_FREE : DESCRIPTORS_KEPT_FREE;
      if (const std::optional<std::size_t> left = descriptors_left(); left && *left < needed) {
        note_accept_failure("only " + text_form(Json(*left)) + " descriptors are left to the program");
        pause_before_accepting_again();
        continue;
      }
      boost::system::error_code failure;
      if (Connection conn = accept_one(failure)) {
        note_accept_success();
        admit(std::move(conn));
      } else if (failure) {
        note_accept_failure(text_form(boost::system::system_error(failure, "accept")));
        pause_before_accepting_again();
      }
    }
  } catch (const std::exception& failure) {
    // A failure once a stop was asked for is the stop itself, not worth a line.
    if (!should_exit_) {
      log_message("Unable to start TCP relay server: " + text_form(failure));
      set_not_listening_reason(address() + ": " + text_form(failure));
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
    const std::lock_guard lock(reason_mutex_);
    if (not_listening_reason_.empty()) not_listening_reason_ = "stopped";
  }
  report_state();
}

void SocketIORelayServer::observe_state(StateObserver observer) {
  state_reports_.observe(std::move(observer));
  report_state();
}

void SocketIORelayServer::report_state() {
  state_reports_.report([this] {
    ListenState state;
    state.connections = receivers_.served();
    state.listening = bound_port_ != 0 && !should_exit_;
    if (!state.listening) {
      const std::lock_guard lock(reason_mutex_);
      state.reason = not_listening_reason_.empty() ? "not started" : not_listening_reason_;
    }
    return state;
  });
}

bool SocketIORelayServer::stop_requested(bool signals_handled) {
  if (!should_exit_ && signals_handled && stop_signal_received()) {
    log_message("Shutting down TCP relay server...");
    stop();
  }
  return should_exit_;
}

bool SocketIORelayServer::bind_listening_socket(BindFailure bind_failure, bool signals_handled) {
  for (bool failed_before = false; !stop_requested(signals_handled); pause_listener(BIND_RETRY_PAUSE)) {
    try {
      open_listening_socket();
      if (failed_before) set_not_listening_reason("");
      return true;
    } catch (const std::exception& failure) {
      if (bind_failure == BindFailure::passed_on || should_exit_) throw;
      close_listening_socket();
      if (failed_before) continue;
      failed_before = true;
      const std::string retry = "every " + text_form(Json(BIND_RETRY_PAUSE.count() / 1000)) + " s";
      log_message("TCP relay server cannot listen on " + address() + ": " + text_form(failure) +
                  "; it tries again " + retry);
      set_not_listening_reason(address() + ": " + text_form(failure) + "; trying again " + retry);
      report_state();
    }
  }
  return false;
}

std::string SocketIORelayServer::address() const { return host_ + ":" + text_form(Json(port_)); }

void SocketIORelayServer::set_not_listening_reason(std::string reason) {
  const std::lock_guard lock(reason_mutex_);
  not_listening_reason_ = std::move(reason);
}

void SocketIORelayServer::pause_listener(std::chrono::milliseconds pause) {
  boost::asio::steady_timer timer(listener_runner_.context(), pause);
  listener_runner_.run(
      StepLimit::within(pause), [&](auto done) { timer.async_wait(done); }, [&] { timer.cancel(); });
}

void SocketIORelayServer::open_listening_socket() {
  tcp::resolver resolver(listener_runner_.context());
  const auto endpoints = resolver.resolve(tcp::v4(), host_, std::to_string(port_),
                                          tcp::resolver::passive | tcp::resolver::numeric_service);
  server_socket_.emplace(listener_runner_.context());
  server_socket_->open(tcp::v4());
  claim_listening_address(*server_socket_);
  server_socket_->bind(endpoints.begin()->endpoint());
  server_socket_->listen(LISTEN_BACKLOG);
  bound_port_ = server_socket_->local_endpoint().port();
}

// One accepted connection, or none when a second passed, the relay is
// stopping or accepting failed; `failure` then says why.
SocketIORelayServer::Connection SocketIORelayServer::accept_one(boost::system::error_code& failure) {
  if (!server_socket_) return nullptr;
  auto peer = std::make_shared<tcp::socket>(legacy_writes_.context());
  const StepOutcome accepted = listener_runner_.run(
      StepLimit::within(ACCEPT_TIMEOUT), [&](auto done) { server_socket_->async_accept(*peer, done); },
      [this] {
        if (server_socket_) server_socket_->cancel();
      });
  if (accepted.end == StepOutcome::End::timed_out) return nullptr;
  const boost::system::error_code accept_error = accepted.error;
  if (accept_error == boost::asio::error::operation_aborted) return nullptr;
  if (accept_error) {
    failure = accept_error;
    return nullptr;
  }
  // Non-blocking from here on, before its receiver starts: the writes then
  // never change the socket's mode under a receiver's read, whose blocking
  // call waits for the socket itself.
  boost::system::error_code ignored;
  peer->native_non_blocking(true, ignored);
  return peer;
}

void SocketIORelayServer::note_accept_failure(const std::string& failure) {
  if (failed_accepts_++ > 0) return;
  log_message("TCP relay server cannot accept connections: " + failure + "; it keeps trying");
}

void SocketIORelayServer::note_accept_success() {
  if (failed_accepts_ == 0) return;
  log_message("TCP relay server accepts connections again after " + text_form(Json(failed_accepts_)) +
              " failed attempts");
  failed_accepts_ = 0;
}

void SocketIORelayServer::pause_before_accepting_again() {
  // A plain sleep: with no descriptor left, nothing here may need one. A stop
  // meanwhile is seen by the loop right after.
  std::this_thread::sleep_for(ACCEPT_RETRY_PAUSE);
}

void SocketIORelayServer::close_quiet_connections() {
  const std::chrono::milliseconds limit = idle_limit_;
  if (limit <= std::chrono::milliseconds::zero()) return;
  for (const LegacyRelayReceivers::Quiet& quiet : receivers_.shut_down_quiet(limit)) {
    log_message("Closed TCP connection from \n" + quiet.peer + ": nothing received for " +
                quiet_seconds(quiet.quiet_for) + " s");
  }
}

void SocketIORelayServer::admit(Connection conn) {
  if (receivers_.served() >= MAX_CONNECTIONS) {
    // The newest connection may be the monitor's: the one quiet longest makes room.
    if (const std::optional<LegacyRelayReceivers::Quiet> quiet = receivers_.shut_down_quietest()) {
      log_message("Closed TCP connection from \n" + quiet->peer + ", quiet for " + quiet_seconds(quiet->quiet_for) +
                  " s, to serve a new one: " + text_form(Json(MAX_CONNECTIONS)) + " connections are served already");
    }
  }
  std::string refusal;
  try {
    serve_in_receiver_thread(conn);
    report_state();
    return;
  } catch (const std::exception& failure) {
    // No thread for it now (the system's limit): the listener goes on.
    refusal = "no receiver thread: " + text_form(failure);
  }
  boost::system::error_code ignored;
  const tcp::endpoint peer = conn->remote_endpoint(ignored);
  log_message("Refused TCP connection from \n" + peer.address().to_string() + ":" + text_form(Json(peer.port())) +
              ": " + refusal);
  conn->close(ignored);
}

void SocketIORelayServer::serve_in_receiver_thread(Connection conn) {
  boost::system::error_code ignored;
  const tcp::endpoint peer = conn->remote_endpoint(ignored);
  log_message("Accepted TCP connection from \n" + peer.address().to_string() + ":" + text_form(Json(peer.port())));

  receivers_.start(conn, [this, &conn] {
    const ThreadFailureLog relay_log = [this](const std::string& line) { log_message(line); };
    start_named_thread("ZelLegacyTcpReceiver", relay_log, [this, conn]() mutable {
      handle_legacy(std::move(conn));
    }).detach();
  });
}

void SocketIORelayServer::close_listening_socket() {
  if (!server_socket_) return;
  boost::system::error_code ignored;
  server_socket_->close(ignored);
  server_socket_.reset();
}

// A receiver: reads one legacy connection, cuts the byte stream at line feeds
// and checks each complete line in the order received.

void SocketIORelayServer::handle_legacy(Connection conn) {
  {
    const std::lock_guard lock(slot_mutex_);
    legacy_conn_ = conn;
  }
  log_message("Legacy TCP client connected");
  try {
    receive_lines(conn);
  } catch (const std::exception& failure) {
    console_line("Legacy line abandoned, closing its connection: " + text_form(failure), console_);
  } catch (...) {
    console_line("Legacy line abandoned, closing its connection: unknown failure", console_);
  }
  release_connection(std::move(conn));
}

void SocketIORelayServer::receive_lines(const Connection& conn) {
  LegacyLineBuffer pending(MAX_PENDING_LINE_BYTES);
  std::array<char, READ_SIZE> block{};
  while (!should_exit_) {
    boost::system::error_code error;
    const std::size_t received = conn->read_some(boost::asio::buffer(block), error);
    if (error == boost::asio::error::eof) return;
    if (error == boost::asio::error::connection_reset) {
      log_message("Legacy TCP client disconnected abruptly");
      return;
    }
    if (error) {
      if (!should_exit_) log_message("TCP connection error: " + text_form(boost::system::system_error(error)));
      return;
    }

    receivers_.heard(conn);
    pending.append(std::string_view(block.data(), received));
    while (const std::optional<std::string> line = pending.next_line()) {
      if (const std::string fault = legacy_line_decode_fault(*line); !fault.empty()) {
        log_message(fault);
        if (const std::string dropped = dropped_lines_line(pending.unread()); !dropped.empty()) log_message(dropped);
        return;
      }
      const std::string trimmed = trim_white_space(*line);
      if (!trimmed.empty()) process_legacy_message(trimmed);
    }
    if (pending.over_limit()) {
      log_message("Legacy TCP line longer than " + text_form(Json(MAX_PENDING_LINE_BYTES)) +
                  " bytes without a line feed; closing the connection");
      return;
    }
  }
}

void SocketIORelayServer::release_connection(Connection conn) {
  {
    const std::lock_guard lock(slot_mutex_);
    legacy_conn_.reset();
  }
  {
    // Not under a write: the descriptor must not be freed while it is written.
    const std::lock_guard writing(write_mutex_);
    receivers_.release(conn);
  }
  conn.reset();
  log_message("Legacy TCP client disconnected");
  report_state();
  receivers_.receiver_ended();
}

// The checks of one legacy line, in order; a line that fails one is logged
// and dropped, and the connection reads on.

void SocketIORelayServer::process_legacy_message(const std::string& message) {
  const LongLineMemory memory(message.size());
  LegacyLineVerdict verdict = check_legacy_line(message);
  for (const std::string& line : verdict.log_lines) log_message(line);
  if (verdict.action_message) process_action_message(*verdict.action_message);
}

void SocketIORelayServer::process_action_message(const Json& action_message) {
  log_message("AS BEFORE:'message' : " + text_form(action_message));
  if (message_handler_) message_handler_(action_message);
}

}  // namespace tamsel
