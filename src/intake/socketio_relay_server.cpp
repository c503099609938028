#include "intake/socketio_relay_server.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "core/render.h"

namespace tamsel {

SocketIORelayServer::SocketIORelayServer(std::string host, unsigned short port, MessageHandler message_handler,
                                         std::ostream& console)
    : host_(std::move(host)),
      port_(port),
      message_handler_(std::move(message_handler)),
      console_(console),
      logger_(console) {}

SocketIORelayServer::~SocketIORelayServer() {
  stop();
  std::unique_lock lock(receivers_mutex_);
  for (const Connection& conn : served_connections_) {
    boost::system::error_code ignored;
    conn->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  }
  receivers_done_.wait(lock, [this] { return served_connections_.empty(); });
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

}  // namespace tamsel
