/*
 * Sets the address-claiming option on an acceptor, chosen at compile time per platform. set_option
 * throws on failure, because no error code is passed.
 */
#include "net/platform_listening_socket.h"

#include <boost/asio/socket_base.hpp>

namespace tamsel {

void claim_listening_address(boost::asio::ip::tcp::acceptor& acceptor) {
#ifdef _WIN32
  using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(exclusive_address_use(true));
#else
  acceptor.set_option(boost::asio::socket_base::reuse_address(true));
#endif
}

}  // namespace tamsel
