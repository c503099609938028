// A receiver: reads one legacy connection, cuts the byte stream at line feeds
// and checks each complete line in the order received.
#include <array>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "core/console.h"
#include "core/render.h"
#include "core/text.h"
#include "core/utf8.h"
#include "intake/legacy_line_buffer.h"
#include "intake/socketio_relay_server.h"

namespace tamsel {

namespace {

// Bytes read per read_some call; one line may span several reads.
constexpr std::size_t READ_SIZE = 4096;

// Why a line is not UTF-8, or "" when it is.
std::string utf8_fault(std::string_view line) {
  const std::size_t pos = find_invalid_utf8(line);
  if (pos == std::string_view::npos) return {};
  // Cast to unsigned so the two hex digits come from 0 to 255: byte 0xC3 gives "c" then "3".
  const auto byte = static_cast<unsigned char>(line[pos]);
  const char* digits = "0123456789abcdef";
  return std::string("invalid UTF-8 byte 0x") + digits[byte >> 4] + digits[byte & 0xFU] + " at position " +
         text_form(Json(pos)) + " of the line";
}

}  // namespace

void SocketIORelayServer::handle_legacy(Connection conn) {
  {
    // Recorded for the life of the receiver; release_connection clears it.
    const std::lock_guard lock(slot_mutex_);
    legacy_conn_ = conn;
  }
  log_message("Legacy TCP client connected");
  try {
    // Any exception from a line's handling ends this connection but still reaches
    // release_connection below.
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
  // should_exit_ is checked only between reads, after each read_some returns.
  while (!should_exit_) {
    boost::system::error_code error;
    const std::size_t received = conn.read_some(boost::asio::buffer(block), error);
    // A clean close by the peer ends the loop without a line; release_connection logs the
    // disconnect.
    if (error == boost::asio::error::eof) return;
    if (error == boost::asio::error::connection_reset) {
      log_message("Legacy TCP client disconnected abruptly");
      return;
    }
    if (error) {
      // Errors after a stop request are expected and not logged.
      if (!should_exit_) log_message("TCP connection error: " + text_form(boost::system::system_error(error)));
      return;
    }

    pending.append(std::string_view(block.data(), received));
    // Every complete line in the buffer is handled, in received order, before the next read.
    while (const std::optional<std::string> line = pending.next_line()) {
      if (const std::string fault = utf8_fault(*line); !fault.empty()) {
        log_message("Failed to decode TCP message: " + fault);
        // One undecodable line ends the whole connection; lines still buffered behind it are
        // dropped.
        return;
      }
      const std::string trimmed = trim_white_space(*line);
      // Blank lines are skipped; trimming comes before process_legacy_message splits on the colon.
      if (!trimmed.empty()) process_legacy_message(trimmed);
    }
    // Checked after the complete lines are taken out, so only a partial line with no line feed can
    // exceed the limit.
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
    // The slot is cleared before the socket is closed.
    legacy_conn_.reset();
  }
  {
    const std::lock_guard lock(receivers_mutex_);
    boost::system::error_code ignored;
    // Closed under receivers_mutex_, the lock serve_in_receiver_thread holds while inserting.
    conn->close(ignored);
  }
  log_message("Legacy TCP client disconnected");
  // Passes 1 because this connection stays in served_connections_ until the erase below.
  report_state(1);

  // The last touch of this object by the receiver: the destructor may go on.
  const std::lock_guard lock(receivers_mutex_);
  served_connections_.erase(conn);
  conn.reset();
  // Wakes any waiter on receivers_done_ once the set has shrunk.
  receivers_done_.notify_all();
}

}  // namespace tamsel
