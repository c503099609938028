#pragma once
// The legacy TCP relay: accepts newline-delimited "Target-MessageType: {json}"
// lines from the legacy monitor, checks each one and hands an accepted line on
// as an action message.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/json.h"
#include "core/relay_logger.h"
#include "core/settings_section.h"
#include "core/text.h"
#include "intake/legacy_relay_receivers.h"
#include "intake/legacy_relay_state.h"
#include "net/deadline_runner.h"

namespace tamsel {

// The optional top-level "relay" object of the settings file.
inline constexpr const char* RELAY_SECTION = "relay";

// Its "idleSeconds": how long a connection may receive nothing before the
// relay closes it (0: never); SocketIORelayServer::DEFAULT_IDLE_LIMIT when missing.
std::chrono::milliseconds relay_idle_limit(const SettingsSection& relay);

class SocketIORelayServer {
 public:
  using MessageHandler = std::function<void(const Json&)>;
  using Connection = LegacyRelayReceivers::Connection;

  // A connection whose pending text grows past this without a line feed is ended.
  static constexpr std::size_t MAX_PENDING_LINE_BYTES = MAX_FEED_LINE_BYTES;

  // Connections served at once; for one more, the connection that has been
  // quiet longest is closed with a log line. Far above any real monitor, low
  // enough that a flood of idle connections cannot use up the process's
  // descriptors, and a flood can never lock the monitor out.
  static constexpr std::size_t MAX_CONNECTIONS = 64;

  // A connection that receives nothing for this long is closed with a log
  // line: the monitor is quiet between passes and breaks, a program that
  // opens connections and sends nothing is not.
  static constexpr std::chrono::milliseconds DEFAULT_IDLE_LIMIT = std::chrono::minutes(30);

  // The relay accepts no connection while the process has fewer descriptors
  // left than this: the log files, the cache saves and the other peers'
  // connections need them more than one more monitor does.
  static constexpr std::size_t DESCRIPTORS_KEPT_FREE = 16;

  // How long the write of one from_modern_to_legacy may take: a monitor
  // that stops reading costs its caller no more.
  static constexpr std::chrono::milliseconds LEGACY_WRITE_LIMIT{5000};

  // Between two attempts to bind a port that something else holds, when
  // `start` waits for the port.
  static constexpr std::chrono::milliseconds BIND_RETRY_PAUSE{3000};

  // What `start` does when the port cannot be bound: pass the failure on
  // (the relay's own program), or wait for the port (the announcer, which
  // runs for hours and must not lose the relay for a port held a moment).
  enum class BindFailure { passed_on, waited_out };

  // Stores its arguments and settles the relay log's mirror file; opens no socket.
  // Port 0 listens on a port the system picks (see bound_port).
  explicit SocketIORelayServer(std::string host = "127.0.0.1", unsigned short port = 6002,
                               MessageHandler message_handler = nullptr, std::ostream& console = std::cout);

  // Stops the relay, shuts down the connections still served and waits for
  // their receivers, so that none outlives the object. Call it only once
  // `start` has returned.
  ~SocketIORelayServer();

  SocketIORelayServer(const SocketIORelayServer&) = delete;
  SocketIORelayServer& operator=(const SocketIORelayServer&) = delete;

  // Runs the listener on the calling thread until the relay stops. A failure to
  // set up or run the listening socket is logged and thrown; with
  // BindFailure::waited_out a port that cannot be bound is tried again every
  // BIND_RETRY_PAUSE instead, with one log line for the outage, until it is
  // bound or the relay stops.
  void start(bool install_signal_handlers = true, BindFailure bind_failure = BindFailure::passed_on);

  // Callable from any thread, any number of times; writes no log line.
  void stop();

  // The body of a receiver thread for one accepted connection.
  void handle_legacy(Connection conn);

  // Checks one trimmed, non-empty legacy line and hands it on when accepted.
  void process_legacy_message(const std::string& message);

  // Logs the action message and calls the handler, if any, on this thread.
  void process_action_message(const Json& action_message);

  // Sends `data` to the connection in the slot; nothing when the slot is
  // empty. Its write ends within LEGACY_WRITE_LIMIT (after a write of
  // another caller still under way); one that did not end by then is logged
  // as a failure.
  void from_modern_to_legacy(const std::string& data);

  void log_message(const std::string& message, bool do_print = true);

  // How long a connection may receive nothing before it is closed; zero
  // never closes one for that. Any thread, at any time.
  void set_idle_limit(std::chrono::milliseconds limit) { idle_limit_ = limit; }

  // The port being listened on; 0 until the listener is bound.
  unsigned short bound_port() const { return bound_port_; }

  using ListenState = RelayListenState;
  using StateObserver = RelayStateReports::Observer;
  // `observer` is told the state at once and then at every change: bound,
  // a connection accepted or ended, a failure, the stop. It runs on the
  // listener's and the receivers' threads and must not block.
  void observe_state(StateObserver observer);

 private:
  // Whether a stop was asked for, by `stop` or by a signal when the relay
  // handles them; a signal is logged and stops the relay.
  bool stop_requested(bool signals_handled);
  // Binds the listening socket; false when the relay stopped meanwhile.
  bool bind_listening_socket(BindFailure bind_failure, bool signals_handled);
  void open_listening_socket();
  // "{host}:{port}" as configured.
  std::string address() const;
  void set_not_listening_reason(std::string reason);
  // Waits `pause` on the listener's thread; a stop ends the wait early.
  void pause_listener(std::chrono::milliseconds pause);
  Connection accept_one(boost::system::error_code& failure);
  // While accepting fails, or would leave the program too few descriptors:
  // one line when it starts, one when a connection is accepted again, and a
  // pause between attempts.
  void note_accept_failure(const std::string& failure);
  void note_accept_success();
  void pause_before_accepting_again();
  void admit(Connection conn);
  // Closes the connections quiet for longer than the idle limit.
  void close_quiet_connections();
  void serve_in_receiver_thread(Connection conn);
  void receive_lines(const Connection& conn);
  void release_connection(Connection conn);
  void close_listening_socket();
  void finish_listening();
  // Tells the observer the state as it is now.
  void report_state();

  std::string host_;
  unsigned short port_;
  MessageHandler message_handler_;
  std::ostream& console_;
  RelayLogger logger_;
  // Runs on the listener's thread only. `stop` posts the closing of the
  // listening socket onto its context, which also wakes a pending accept.
  DeadlineRunner listener_runner_;
  std::atomic<bool> should_exit_{false};
  std::atomic<unsigned short> bound_port_{0};

  // The connections' sockets belong to this context: from_modern_to_legacy
  // runs its bounded writes on it, one at a time under the write lock, which
  // a receiver also takes to close its connection. The receivers' reads are
  // blocking calls that need no context.
  DeadlineRunner legacy_writes_;
  std::mutex write_mutex_;

  // The connection whose receiver started last, if it is still in the slot.
  std::mutex slot_mutex_;
  Connection legacy_conn_;

  // Touched on the listener's thread only.
  std::optional<boost::asio::ip::tcp::acceptor> server_socket_;

  LegacyRelayReceivers receivers_;
  std::atomic<std::chrono::milliseconds> idle_limit_{DEFAULT_IDLE_LIMIT};

  // Touched on the listener's thread only: failed accepts since the last success.
  std::size_t failed_accepts_ = 0;

  RelayStateReports state_reports_;
  std::mutex reason_mutex_;
  // Empty until the listener fails or stops.
  std::string not_listening_reason_;
};

}  // namespace tamsel
