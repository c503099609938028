#pragma once
// The legacy TCP relay: accepts newline-delimited "Target-MessageType: {json}"
// lines from the legacy monitor, checks each one and hands an accepted line on
// as an action message.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/json.h"
#include "core/relay_logger.h"
#include "core/text.h"
#include "net/deadline_runner.h"

namespace tamsel {

class SocketIORelayServer {
 public:
  using MessageHandler = std::function<void(const Json&)>;
  using Connection = std::shared_ptr<boost::asio::ip::tcp::socket>;

  // The feed kinds the relay hands on; running orders never come this way.
  static constexpr std::array<std::string_view, 4> ALLOWED_ZEL_MESSAGES = {
      "pass_data", "boatpath_data", "scoring_score", "boatpath_position"};

  // A connection whose pending text grows past this without a line feed is ended.
  static constexpr std::size_t MAX_PENDING_LINE_BYTES = MAX_FEED_LINE_BYTES;

  // Connections served at once; one more is refused with a log line. Far above
  // any real monitor, low enough that a flood of idle connections cannot use
  // up the process's descriptors.
  static constexpr std::size_t MAX_CONNECTIONS = 64;

  // The relay accepts no connection while the process has fewer descriptors
  // left than this: the log files, the cache saves and the other peers'
  // connections need them more than one more monitor does.
  static constexpr std::size_t DESCRIPTORS_KEPT_FREE = 16;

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
  // set up or run the listening socket is logged and thrown.
  void start(bool install_signal_handlers = true);

  // Callable from any thread, any number of times; writes no log line.
  void stop();

  // The body of a receiver thread for one accepted connection.
  void handle_legacy(Connection conn);

  // Checks one trimmed, non-empty legacy line and hands it on when accepted.
  void process_legacy_message(const std::string& message);

  // Logs the action message and calls the handler, if any, on this thread.
  void process_action_message(const Json& action_message);

  // Sends `data` to the connection in the slot; nothing when the slot is empty.
  void from_modern_to_legacy(const std::string& data);

  void log_message(const std::string& message, bool do_print = true);

  // The port being listened on; 0 until the listener is bound.
  unsigned short bound_port() const { return bound_port_; }

  // What the relay is doing, for an operator's overview.
  struct ListenState {
    bool listening = false;
    std::size_t connections = 0;
    // Why it does not listen: the failure, or that it was stopped.
    std::string reason;
  };
  using StateObserver = std::function<void(const ListenState&)>;
  // `observer` is told the state at once and then at every change: bound,
  // a connection accepted or ended, a failure, the stop. It runs on the
  // listener's and the receivers' threads and must not block.
  void observe_state(StateObserver observer);

 private:
  void open_listening_socket();
  Connection accept_one(boost::system::error_code& failure);
  // While accepting fails, or would leave the program too few descriptors:
  // one line when it starts, one when a connection is accepted again, and a
  // pause between attempts.
  void note_accept_failure(const std::string& failure);
  void note_accept_success();
  void pause_before_accepting_again();
  void admit(Connection conn);
  void serve_in_receiver_thread(Connection conn);
  void receive_lines(boost::asio::ip::tcp::socket& conn);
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
  // Runs on the listener's thread only; the connections' sockets belong to its
  // context. `stop` posts the closing of the listening socket onto that
  // context, which also wakes a pending accept.
  DeadlineRunner listener_runner_;
  std::atomic<bool> should_exit_{false};
  std::atomic<unsigned short> bound_port_{0};

  // The connection whose receiver started last, if it is still in the slot.
  std::mutex slot_mutex_;
  Connection legacy_conn_;

  // Touched on the listener's thread only.
  std::optional<boost::asio::ip::tcp::acceptor> server_socket_;

  // Every connection being served, and the receivers that have not yet made
  // their last touch of this object.
  std::mutex receivers_mutex_;
  std::condition_variable receivers_done_;
  std::set<Connection> served_connections_;
  std::size_t running_receivers_ = 0;

  // Touched on the listener's thread only: failed accepts since the last success.
  std::size_t failed_accepts_ = 0;

  // Held while a state is read and told, so that the observer hears the
  // states in the order they happened, whichever threads report them.
  std::mutex report_mutex_;
  std::mutex state_mutex_;
  StateObserver state_observer_;
  // Empty until the listener fails or stops.
  std::string not_listening_reason_;
};

}  // namespace tamsel
