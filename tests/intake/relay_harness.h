#pragma once
// A relay listening on an ephemeral loopback port on its own thread, a legacy
// client to talk to it, and the relay log read back without its timestamps.
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "core/json.h"
#include "core/relay_logger.h"
#include "intake/legacy_tcp_relay.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

using namespace std::chrono_literals;

// The relay log's messages in order; a line break inside a message stays in it.
inline std::vector<std::string> relay_log_entries() {
  static const std::regex timestamp(R"(^\d{8}_\d{6}: )");
  std::vector<std::string> entries;
  for (const std::string& line : read_lines(RELAY_LOG_FILE)) {
    std::smatch match;
    if (std::regex_search(line, match, timestamp)) {
      entries.push_back(match.suffix());
    } else if (!entries.empty()) {
      entries.back() += "\n" + line;
    }
  }
  return entries;
}

inline std::size_t count_entries(const std::string& entry) {
  const auto entries = relay_log_entries();
  return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
}

inline bool logged(const std::string& entry) { return count_entries(entry) > 0; }

// A console that the relay's threads and the test may share.
class SharedConsole : public std::streambuf {
 public:
  std::string text() const {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    const std::lock_guard lock(mutex_);
    if (!traits_type::eq_int_type(c, traits_type::eof())) text_ += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A relay on 127.0.0.1 and a port of the system's choice, listening on its
// own thread, that records every action message it hands on. Make it inside
// a TempWorkDir: the relay writes its log into the working directory.
class RelayUnderTest {
 public:
  // `also` runs on the receiver thread after a message is recorded.
  explicit RelayUnderTest(SocketIORelayServer::MessageHandler also = nullptr)
      : also_(std::move(also)),
        console_(console_buffer_.get()),
        server_("127.0.0.1", 0, [this](const Json& message) { record(message); }, console_),
        listener_([this] {
          try {
            server_.start(false);
          } catch (...) {
            // The test looks at the log.
          }
        }) {
    eventually([this] { return server_.bound_port() != 0; });
  }

  ~RelayUnderTest() { stop_and_wait(); }

  SocketIORelayServer& server() { return server_; }
  unsigned short port() { return server_.bound_port(); }
  std::string console() const { return console_buffer_->text(); }

  std::vector<Json> handled() const {
    const std::lock_guard lock(mutex_);
    return handled_;
  }

  // The targets of the handed-on messages, in order.
  std::vector<std::string> handled_targets() const {
    std::vector<std::string> targets;
    for (const Json& message : handled()) targets.push_back(message["target"].get<std::string>());
    return targets;
  }

  void stop_and_wait() {
    server_.stop();
    if (listener_.joinable()) listener_.join();
  }

 private:
  void record(const Json& message) {
    {
      const std::lock_guard lock(mutex_);
      handled_.push_back(message);
    }
    if (also_) also_(message);
  }

  SocketIORelayServer::MessageHandler also_;
  mutable std::mutex mutex_;
  std::vector<Json> handled_;
  // On the heap: ThreadSanitizer takes a lock left on a reused stack address
  // for the same lock, and a relay's logger lock there before would make
  // this buffer's lock, taken under the console's, look like a lock-order cycle.
  std::unique_ptr<SharedConsole> console_buffer_ = std::make_unique<SharedConsole>();
  std::ostream console_;
  SocketIORelayServer server_;
  std::thread listener_;
};

// The legacy monitor's end of one connection.
class LegacyClient {
 public:
  explicit LegacyClient(unsigned short port) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    socket_.set_option(boost::asio::ip::tcp::no_delay(true));
  }

  // Sends all of `bytes`; false when the relay has already closed the connection.
  bool send(std::string_view bytes) {
    boost::system::error_code error;
    boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size()), error);
    return !error;
  }

  // What arrives within `wait` (one read), "" when nothing does.
  std::string receive(std::chrono::milliseconds wait = EVENT_WAIT_LIMIT) {
    std::string data;
    read_for(wait, data);
    return data;
  }

  // True when the relay closes the connection within EVENT_WAIT_LIMIT; what
  // it sends before that is skipped.
  bool closed_by_relay() {
    const auto deadline = std::chrono::steady_clock::now() + EVENT_WAIT_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string ignored;
      const auto result = read_for(500ms, ignored);
      if (result && *result) return true;
    }
    return false;
  }

  unsigned short local_port() const { return socket_.local_endpoint().port(); }

  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  // None when nothing happened within `wait`; else whether the connection ended.
  std::optional<bool> read_for(std::chrono::milliseconds wait, std::string& data) {
    std::array<char, 65536> block{};
    std::optional<bool> ended;
    socket_.async_read_some(boost::asio::buffer(block), [&](const boost::system::error_code& error, std::size_t n) {
      if (error == boost::asio::error::operation_aborted) return;
      data.assign(block.data(), n);
      ended = static_cast<bool>(error);
    });
    io_.restart();
    io_.run_for(wait);
    if (!io_.stopped()) {
      socket_.cancel();
      io_.run();
    }
    return ended;
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
};

// The log entries of the one connection served so far, between its
// "connected" and "disconnected" lines.
inline std::vector<std::string> entries_of_the_connection() {
  const auto entries = relay_log_entries();
  const auto begin = std::find(entries.begin(), entries.end(), "Legacy TCP client connected");
  const auto end = std::find(begin, entries.end(), "Legacy TCP client disconnected");
  if (begin == entries.end()) return {};
  return {std::next(begin), end};
}

}  // namespace tamsel::testing
