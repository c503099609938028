#pragma once
// How a listening socket claims its address.
#include <boost/asio/ip/tcp.hpp>

namespace tamsel {

// Sets the options a listening socket needs before bind(): on Linux the
// address may be taken again at once after a restart (connections of the
// last run in TIME_WAIT); on Windows, where SO_REUSEADDR would let a second
// program bind the same port too, the address is taken exclusively.
void claim_listening_address(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace tamsel
