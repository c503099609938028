/*
 * Sets TCP_NODELAY on the socket and discards any error the option reports.
 */
#include "net/tcp_no_delay.h"

#include <boost/system/error_code.hpp>

namespace tamsel {

void send_without_delay(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

}  // namespace tamsel
