#include "intake/socketio_relay_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "core/console.h"
#include "core/json_input.h"
#include "core/log_file.h"
#include "core/named_thread.h"
#include "core/platform_descriptors.h"
#include "core/platform_memory.h"
#include "core/render.h"
#include "core/text.h"
#include "core/utf8.h"
#include "intake/boatpath_position.h"
#include "intake/legacy_line_buffer.h"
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

// How much of the lines dropped behind an undecodable line the log shows.
constexpr std::size_t DROPPED_LINES_SHOWN_BYTES = 60;

constexpr std::size_t READ_SIZE = 4096;

// Why a line is not UTF-8, or "" when it is.
std::string utf8_fault(std::string_view line) {
  const std::size_t pos = find_invalid_utf8(line);
  if (pos == std::string_view::npos) return {};
  const auto byte = static_cast<unsigned char>(line[pos]);
  const char* digits = "0123456789abcdef";
  return std::string("invalid UTF-8 byte 0x") + digits[byte >> 4] + digits[byte & 0xFU] + " at position " +
         text_form(Json(pos)) + " of the line";
}

// The log line naming the finished lines in `unread` that are dropped with
// the connection, or "" when there are none. The tail without a line feed is
// not counted: it was never a line.
std::string dropped_lines_line(std::string_view unread) {
  std::size_t lines = 0;
  std::size_t first_line = std::string_view::npos;
  for (std::size_t begin = 0, line_feed = 0; (line_feed = unread.find('\n', begin)) != std::string_view::npos;
       begin = line_feed + 1) {
    if (trim_white_space(unread.substr(begin, line_feed - begin)).empty()) continue;
    if (first_line == std::string_view::npos) first_line = begin;
    ++lines;
  }
  if (lines == 0) return {};
  return "Dropped " + text_form(Json(lines)) + (lines == 1 ? " line" : " lines") +
         " received behind the undecodable line, beginning " +
         quoted_form(unread.substr(first_line, DROPPED_LINES_SHOWN_BYTES));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The log line that drops a "boatpath_position" payload, or "" when it may pass.
std::string boatpath_position_fault(const Json& payload) {
  if (!payload.contains("position") || !payload.contains("time")) {
    return "Ignored invalid boatpath_position: " + text_form(payload);
  }
  const std::optional<double> position = position_value(payload["position"]);
  if (!position) return "Ignored boatpath_position with invalid position: " + text_form(payload);
  if (outside_course_entry(*position)) return "Ignored boatpath_position outside -56/-52 range: \n" + text_form(payload);
  return {};
}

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

// The relay layout: "event", "source", "target", "command", "comment",
// "skierName", "skierPass", "skierSpeed", "skierRope", "zel_message",
// "zel_payload", in that order. The flat copies of the skier stay blank
// ("DoNotShow" for the name): the composer reads the payload only.
Json make_relay_action_message(const std::string& target, const std::string& kind, Json payload) {
  Json message = Json::object();
  message["event"] = "EXCHANGE";
  message["source"] = "RelayServer";
  message["target"] = target;
  message["command"] = "zel_message";
  message["comment"] = "Van_Trel";
  message["skierName"] = "DoNotShow";
  message["skierPass"] = "";
  message["skierSpeed"] = "";
  message["skierRope"] = "";
  message["zel_message"] = kind;
  message["zel_payload"] = std::move(payload);
  return message;
}

}  // namespace

SocketIORelayServer::SocketIORelayServer(std::string host, unsigned short port, MessageHandler message_handler,
                                         std::ostream& console)
    : host_(std::move(host)),
      port_(port),
      message_handler_(std::move(message_handler)),
      console_(console),
      logger_(std::filesystem::current_path(), console) {}

SocketIORelayServer::~SocketIORelayServer() {
  stop();
  std::unique_lock lock(receivers_mutex_);
  for (const Connection& conn : served_connections_) {
    boost::system::error_code ignored;
    conn->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  }
  receivers_done_.wait(lock, [this] { return running_receivers_ == 0; });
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
  boost::asio::post(listener_runner_.context(), [this] { close_listening_socket(); });
}

void SocketIORelayServer::from_modern_to_legacy(const std::string& data) {
  const std::lock_guard lock(slot_mutex_);
  if (!legacy_conn_) return;
  log_message("TO LEGACY: " + data);
  boost::system::error_code error;
  boost::asio::write(*legacy_conn_, boost::asio::buffer(data), error);
  if (error) log_message("Failed sending to legacy client: " + text_form(boost::system::system_error(error)));
}

void SocketIORelayServer::log_message(const std::string& message, bool do_print) {
  logger_.log_message(message, do_print);
}

// The relay's listener: binds, accepts with a time-out of a second so that a
// stop request is noticed, and gives each connection its own receiver thread.

void SocketIORelayServer::start(bool install_signal_handlers) {
  if (install_signal_handlers) install_stop_signal_handlers();
  try {
    open_listening_socket();
    log_message("TCP relay server listening on \n" + host_ + ":" + text_form(Json(bound_port_.load())));
    report_state();
    while (!should_exit_) {
      if (install_signal_handlers && stop_signal_received()) {
        log_message("Shutting down TCP relay server...");
        stop();
        break;
      }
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
      {
        const std::lock_guard lock(state_mutex_);
        not_listening_reason_ = text_form(failure);
      }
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

void SocketIORelayServer::report_state() {
  const std::lock_guard reporting(report_mutex_);
  ListenState state;
  {
    const std::lock_guard lock(receivers_mutex_);
    state.connections = served_connections_.size();
  }
  StateObserver observer;
  {
    const std::lock_guard lock(state_mutex_);
    observer = state_observer_;
    state.listening = bound_port_ != 0 && !should_exit_;
    if (!state.listening) state.reason = not_listening_reason_.empty() ? "not started" : not_listening_reason_;
  }
  if (observer) observer(state);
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
  auto peer = std::make_shared<tcp::socket>(listener_runner_.context());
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

void SocketIORelayServer::admit(Connection conn) {
  std::size_t served = 0;
  {
    const std::lock_guard lock(receivers_mutex_);
    served = served_connections_.size();
  }
  std::string refusal;
  if (served >= MAX_CONNECTIONS) {
    refusal = text_form(Json(MAX_CONNECTIONS)) + " connections are served already";
  } else {
    try {
      serve_in_receiver_thread(conn);
      report_state();
      return;
    } catch (const std::exception& failure) {
      // No thread for it now (the system's limit): the listener goes on.
      refusal = "no receiver thread: " + text_form(failure);
    }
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

  const std::lock_guard lock(receivers_mutex_);
  served_connections_.insert(conn);
  ++running_receivers_;
  try {
    const ThreadFailureLog relay_log = [this](const std::string& line) { log_message(line); };
    start_named_thread("ZelLegacyTcpReceiver", relay_log, [this, conn]() mutable {
      handle_legacy(std::move(conn));
    }).detach();
  } catch (...) {
    served_connections_.erase(conn);
    --running_receivers_;
    throw;
  }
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
    receive_lines(*conn);
  } catch (const std::exception& failure) {
    console_line("Legacy line abandoned, closing its connection: " + text_form(failure), console_);
  } catch (...) {
    console_line("Legacy line abandoned, closing its connection: unknown failure", console_);
  }
  release_connection(std::move(conn));
}

void SocketIORelayServer::receive_lines(boost::asio::ip::tcp::socket& conn) {
  LegacyLineBuffer pending(MAX_PENDING_LINE_BYTES);
  std::array<char, READ_SIZE> block{};
  while (!should_exit_) {
    boost::system::error_code error;
    const std::size_t received = conn.read_some(boost::asio::buffer(block), error);
    if (error == boost::asio::error::eof) return;
    if (error == boost::asio::error::connection_reset) {
      log_message("Legacy TCP client disconnected abruptly");
      return;
    }
    if (error) {
      if (!should_exit_) log_message("TCP connection error: " + text_form(boost::system::system_error(error)));
      return;
    }

    pending.append(std::string_view(block.data(), received));
    while (const std::optional<std::string> line = pending.next_line()) {
      if (const std::string fault = utf8_fault(*line); !fault.empty()) {
        log_message("Failed to decode TCP message: " + fault);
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
    const std::lock_guard lock(receivers_mutex_);
    boost::system::error_code ignored;
    conn->close(ignored);
    served_connections_.erase(conn);
  }
  conn.reset();
  log_message("Legacy TCP client disconnected");
  report_state();

  // The last touch of this object by the receiver: the destructor may go on.
  const std::lock_guard lock(receivers_mutex_);
  --running_receivers_;
  receivers_done_.notify_all();
}

// The checks of one legacy line, in order; a line that fails one is logged
// and dropped, and the connection reads on.

void SocketIORelayServer::process_legacy_message(const std::string& message) {
  const LongLineMemory memory(message.size());
  log_message("FROM LEGACY: " + message);
  const std::size_t colon = message.find(':');
  if (colon == std::string::npos) {
    log_message("Failed to split message on colon: " + message);
    return;
  }
  const std::string event_type = trim_white_space(std::string_view(message).substr(0, colon));
  const std::string json_str = trim_white_space(std::string_view(message).substr(colon + 1));
  log_message("DID BEFORE:" + event_type + " : " + json_str);

  Json payload;
  try {
    payload = parse_json(json_str);
  } catch (const Json::parse_error& failure) {
    log_message("Failed to parse JSON: " + text_form(failure));
    return;
  }
  if (contains(event_type, "connect_confirm")) {
    log_message("Ignored event type: " + event_type);
    return;
  }
  const std::size_t hyphen = event_type.find('-');
  if (hyphen == std::string::npos) {
    log_message("Ignored event without target separator: " + event_type);
    return;
  }
  const std::string target = trim_white_space(std::string_view(event_type).substr(0, hyphen));
  const std::string kind = trim_white_space(std::string_view(event_type).substr(hyphen + 1));
  log_message("Event Type - zelMessage: " + event_type);
  log_message("Parsed Dict (zelMessage content): " + text_form(payload));

  if (!payload.is_object()) {
    log_message("Ignored payload because it is not a dictionary: " + text_form(payload));
    return;
  }
  if (kind == "boatpath_position") {
    if (const std::string fault = boatpath_position_fault(payload); !fault.empty()) {
      log_message(fault);
      return;
    }
  }
  if (std::find(ALLOWED_ZEL_MESSAGES.begin(), ALLOWED_ZEL_MESSAGES.end(), kind) == ALLOWED_ZEL_MESSAGES.end()) {
    log_message("Ignored unsupported ZEL message: " + kind);
    return;
  }
  process_action_message(make_relay_action_message(target, kind, std::move(payload)));
}

void SocketIORelayServer::process_action_message(const Json& action_message) {
  log_message("AS BEFORE:'message' : " + text_form(action_message));
  if (message_handler_) message_handler_(action_message);
}

}  // namespace tamsel
